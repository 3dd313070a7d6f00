#!/usr/bin/env bash
# Checks the layering of the source tree; run by CTest (layering_check) and by hand:
#   bash scripts/check_layers.sh [source root]      prints every breach and fails if there is one
#   bash scripts/check_layers.sh --self-test        shows that each rule catches a breach
#
# 1. System interfaces: only platform/, sim/, bench/ and Harvo's packet adapter include the socket,
#    eventfd, flock, mmap or dlfcn headers; everyone else goes through platform/.
# 2. Dependencies point down: platform/ includes only platform/; protocol/ only platform/ and protocol/;
#    a deliverable only platform/, protocol/, its own folder and the C interfaces (<folder>/include/*.h)
#    of the libraries it loads; the GUI programs also the application base common/. A folder of libs/ or
#    outside/ is a deliverable of its own. Tests (a tests/ folder) may also drive other deliverables and
#    the test peers in sim/, as their end-to-end runs do; sim/ stands on protocol/ and platform/.
# 3. Topaxa's frame is at the bottom of its parts: configurator/core (its tests/ aside) includes nothing
#    from configurator/profibus, ethernet, online, reports, tools or wiring; what it needs of them reaches
#    it through its hand-over slots, which the wiring fills.
# 4. The file system's rules live in platform/: a file linked, renamed or opened relative to a folder, and
#    a sync, are done there (linkat, renameat, openat, fsync, fdatasync), never by a call of the system's
#    own elsewhere; a file is opened (::open) there too, but by a test writing what it found.
set -uo pipefail

# Files that still include a system header of rule 1 and are known; each line is a path from the root.
# The live-capture test makes its traffic on the loopback with a plain UDP socket; Corla's told test binds a
# UNIX socket to show that its open dialog names one.
ALLOWED_SYSTEM_USES=(
    outside/qevdll/tests/LiveCapture_test.cpp
    tools/corla/tests/corla_told_test.cpp
)

# Includes of rule 3 that are still known, each "file|header" from the root (none now).
ALLOWED_CORE_INCLUDES=()

SYSTEM_HEADERS='sys/socket\.h|sys/un\.h|sys/eventfd\.h|sys/file\.h|sys/mman\.h|dlfcn\.h|netinet/[a-z_]+\.h|arpa/inet\.h|netdb\.h|netpacket/packet\.h|linux/if_packet\.h|net/if\.h'

# Calls of rule 4, as a line of code spells them (the system's own function, not a member of that name).
FILE_CALLS='(^|[^A-Za-z0-9_:.>])(::)?(linkat|renameat2?|openat2?|fsync|fdatasync)[[:space:]]*\('
OPEN_CALLS='(^|[^A-Za-z0-9_:.>])::open[[:space:]]*\('

# Files outside platform/ that still open a file themselves and are known (rule 4); each a path from the
# root. The H1 capture checker reads the capture it is given with ::open.
ALLOWED_FILE_OPENS=(
    driver/tools/h1check.cpp
)

# The folder a file's own code belongs to, e.g. "dataserver", "libs/cponline", "outside/morvik".
deliverable_of() {
    case "$1" in
    libs/*/* | outside/*/* | tools/*/*) echo "${1%%/*}/$(echo "$1" | cut -d/ -f2)" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
    esac
}

# May a file at <path> (whose deliverable is <own>) include the root-relative header <target>?
allowed_include() {
    local path=$1 own=$2 target=$3
    local top=${path%%/*} target_top=${target%%/*}
    case "$target" in
    */include/*.h) [[ $top != platform && $top != protocol ]] && return 0 ;; # C interfaces
    esac
    case "$top" in
    platform) [[ $target_top == platform ]] && return 0 ;;
    protocol) [[ $target_top == platform || $target_top == protocol ]] && return 0 ;;
    bench) return 0 ;;
    *)
        [[ $target_top == platform || $target_top == protocol ]] && return 0
        [[ $target == "$own"/* ]] && return 0
        case "$top" in
        configurator | analyzer | vartable | tools) [[ $target_top == common ]] && return 0 ;;
        esac
        # The item library runs the data server's engine inside its host (connections, workers, ring log,
        # image scan, CP request server), but not its I/O server framework.
        if [[ $own == libs/itemio && $target == dataserver/* && $target != dataserver/framework/* ]]; then
            return 0
        fi
        # The installation's DP master images are built by the image layout and the bus-parameter defaults
        # that the configurator reads them with.
        if [[ $path == data/* && $target == configurator/profibus/* ]]; then
            return 0
        fi
        # The simulated CP serves with the data server's own CP request server and image host.
        if [[ $path == sim/cpstation/* && $target == dataserver/* && $target != dataserver/framework/* ]]; then
            return 0
        fi
        if [[ $path == */tests/* ]]; then
            case "$target_top" in
            platform | protocol | bench) ;;
            *) return 0 ;; # a test drives other deliverables and the peers in sim/
            esac
        fi
        ;;
    esac
    return 1
}

# Does the frame's file <path> include a part built on it (rule 3)?
core_reaches_up() {
    local path=$1 target=$2
    [[ $path == configurator/core/* && $path != configurator/core/tests/* ]] || return 1
    case "$target" in
    configurator/profibus/* | configurator/ethernet/* | configurator/online/* | configurator/reports/* | \
        configurator/tools/* | configurator/wiring/*) ;;
    *) return 1 ;;
    esac
    local a
    for a in "${ALLOWED_CORE_INCLUDES[@]}"; do [[ $a == "$path|$target" ]] && return 1; done
    return 0
}

check_tree() {
    local root=$1 breaches=0
    cd "$root" || return 2
    local files
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
        -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print | sed 's#^\./##' | sort)
    local f
    for f in "${files[@]}"; do
        local top=${f%%/*}
        [[ $f == */* ]] || continue
        # Rule 1.
        case "$f" in
        platform/* | sim/* | bench/* | driver/harvo/PacketAdapter.*) ;;
        *)
            local hits
            hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($SYSTEM_HEADERS)>" "$f")
            if [[ -n $hits ]]; then
                local allowed=0 a
                for a in "${ALLOWED_SYSTEM_USES[@]}"; do [[ $a == "$f" ]] && allowed=1; done
                if ((!allowed)); then
                    while IFS= read -r line; do
                        echo "$f:${line%%:*}: system interface outside platform/: ${line#*:}"
                        breaches=$((breaches + 1))
                    done <<<"$hits"
                fi
            fi
            ;;
        esac
        # Rule 2.
        local own
        own=$(deliverable_of "$f")
        while IFS= read -r line; do
            [[ -z $line ]] && continue
            local target=${line#*\"}
            target=${target%%\"*}
            [[ $target == */* ]] || continue # a header beside the file
            if ! allowed_include "$f" "$own" "$target"; then
                echo "$f:${line%%:*}: ${top}/ must not include \"$target\""
                breaches=$((breaches + 1))
            elif core_reaches_up "$f" "$target"; then
                echo "$f:${line%%:*}: configurator/core must not include \"$target\" (a hand-over slot reaches it)"
                breaches=$((breaches + 1))
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f")
    done
    # Rule 4, in one search over the files outside platform/ (what follows "//" on a line is a comment).
    local outside=() opening=() a
    for f in "${files[@]}"; do
        [[ $f == */* && $f != platform/* ]] || continue
        outside+=("$f")
        [[ $f == */tests/* ]] && continue
        local known=0
        for a in "${ALLOWED_FILE_OPENS[@]}"; do [[ $a == "$f" ]] && known=1; done
        ((known)) || opening+=("$f")
    done
    local hit
    while IFS= read -r hit; do
        [[ -z $hit ]] && continue
        local file=${hit%%:*} rest=${hit#*:}
        local number=${rest%%:*} text=${rest#*:}
        local code=${text%%//*}
        if [[ $code =~ $FILE_CALLS ]] || { [[ $code =~ $OPEN_CALLS ]] && printf '%s\n' "${opening[@]}" | grep -qxF "$file"; }; then
            echo "$file:$number: file system call outside platform/: $text"
            breaches=$((breaches + 1))
        fi
    done < <( ((${#outside[@]})) && grep -nHE "$FILE_CALLS|$OPEN_CALLS" "${outside[@]}")
    for a in "${ALLOWED_SYSTEM_USES[@]}"; do
        if [[ ! -f $a ]] || ! grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($SYSTEM_HEADERS)>" "$a"; then
            echo "note: $a no longer needs its place in ALLOWED_SYSTEM_USES"
        fi
    done
    for a in "${ALLOWED_FILE_OPENS[@]}"; do
        if [[ ! -f $a ]] || ! sed 's#//.*##' "$a" | grep -qE "$OPEN_CALLS"; then
            echo "note: $a no longer needs its place in ALLOWED_FILE_OPENS"
        fi
    done
    for a in "${ALLOWED_CORE_INCLUDES[@]}"; do
        local file=${a%%|*} header=${a#*|}
        if [[ ! -f $file ]] || ! grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$header\"" "$file"; then
            echo "note: $file no longer includes $header: drop it from ALLOWED_CORE_INCLUDES"
        fi
    done
    if ((breaches)); then
        echo "$breaches layering breach(es)"
        return 1
    fi
    echo "layering: ${#files[@]} files checked, no breach"
    return 0
}

self_test() {
    local status=0
    tmp=$(mktemp -d) || exit 2
    trap 'rm -rf "$tmp"' EXIT
    # Each case: a file and its content, and whether the check must pass (0) or fail (1).
    local -a cases=(
        "0|dataserver/ItemConvert.cpp|#include \"protocol/kg/KGFormat.h\""
        "1|dataserver/ItemConvert.cpp|#include \"libs/valfmt/Wenlo.h\""
        "0|analyzer/QevDll.cpp|#include \"outside/qevdll/include/qevdll.h\""
        "1|outside/harvonet/harvonet.cpp|#include \"driver/H1Blocks.h\""
        "1|libs/plcio/Tamso.cpp|#include \"libs/cponline/SorviPing.h\""
        "0|configurator/core/MFormUnit.cpp|#include \"common/MIni.h\""
        "1|dataserver/RingLog.cpp|#include \"common/MIni.h\""
        "1|platform/net/tcp.cpp|#include \"protocol/s5/ItemAddress.h\""
        "1|protocol/s5/ItemAddress.cpp|#include \"dataserver/S5Zugr.h\""
        "0|dataserver/tests/ConnFixture.h|#include \"sim/S5PlcSim.h\""
        "1|sim/S5PlcSim.cpp|#include \"dataserver/ConnRecord.h\""
        "1|dataserver/ConnScan.cpp|#include <sys/mman.h>"
        "1|libs/s5net/Pesko.cpp|  #  include <dlfcn.h>"
        "1|dataserver/tests/Fixture.h|#include <sys/socket.h>"
        "1|outside/morvik/morvik_main.cpp|#include <sys/un.h>"
        "0|platform/fs/fs.cpp|#include <sys/file.h>"
        "0|driver/harvo/PacketAdapter.cpp|#include <linux/if_packet.h>"
        "1|driver/OpenInstance.cpp|#include <netpacket/packet.h>"
        "0|sim/S5PlcSim.cpp|#include <netinet/in.h>"
        "0|bench/dataserver/poll_bench.cpp|#include \"sim/S5PlcSim.h\""
        "0|libs/itemio/NimboConn.cpp|#include \"dataserver/ConnRecord.h\""
        "1|libs/itemio/NimboConn.cpp|#include \"dataserver/framework/Framework.h\""
        "1|libs/dpmaster/Dalvo.cpp|#include \"dataserver/ConnRecord.h\""
        "1|configurator/core/MFormUnit.cpp|#include \"configurator/reports/NodeReports.h\""
        "1|configurator/core/MFormUnit.h|#include \"configurator/tools/ToolOptions.h\""
        "1|configurator/core/TVForm1.cpp|#include \"configurator/profibus/Lans.h\""
        "1|configurator/core/topaxa.cpp|#include \"configurator/wiring/TopaxaWiring.h\""
        "1|configurator/core/DBForm.cpp|#include \"configurator/online/OnlineFct.h\""
        "1|configurator/core/DBForm.cpp|#include \"configurator/online/AddressTexts.h\""
        "0|configurator/core/TVForm1.cpp|#include \"configurator/core/DBDispatch.h\""
        "0|configurator/core/tests/parts_test.cpp|#include \"configurator/wiring/TopaxaWiring.h\""
        "0|configurator/reports/NodeReports.cpp|#include \"configurator/core/MFormUnit.h\""
        "0|configurator/wiring/topaxa.cpp|#include \"configurator/core/MFormUnit.h\""
        "1|configurator/core/Restructure.cpp|    kept = ::linkat(AT_FDCWD, a, folder, b, 0) == 0;"
        "1|vartable/SsvMain.cpp|if (fsync(fd) != 0) return;"
        "1|common/MIni.cpp|    ::renameat(dir, a, dir, b);"
        "1|configurator/core/tests/x_test.cpp|const int fd = ::openat(dir, \"x\", O_RDONLY);"
        "1|analyzer/Capture.cpp|::fdatasync(fd);"
        "0|platform/table/rebuild.cpp|    if (::linkat(staged, n, backup, n, 0) != 0)"
        "0|common/MIni.cpp|    file.fsync(); // the ::fsync( of the file layer"
        "0|common/MIni.cpp|    return platform::fs::fsync(fd);"
        "1|vartable/SsvMain.cpp|    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);"
        "0|vartable/tests/SsvMain_test.cpp|    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT, 0600);"
        "1|vartable/tests/SsvMain_test.cpp|    ::fsync(fd);"
        "0|driver/tools/h1check.cpp|    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);"
        "0|sim/CuttingRelay.cpp|bool CuttingRelay::open() {"
        "0|platform/table/table.h|    void open(bool salvage = false);"
        "0|analyzer/Capture.cpp|    file.open(path, std::ios::binary);"
    )
    local c
    for c in "${cases[@]}"; do
        local want=${c%%|*} rest=${c#*|}
        local file=${rest%%|*} text=${rest#*|}
        rm -rf "$tmp/tree" && mkdir -p "$tmp/tree/$(dirname "$file")"
        printf '%s\n' "$text" >"$tmp/tree/$file"
        (check_tree "$tmp/tree" >/dev/null)
        local got=$?
        if [[ $got != "$want" ]]; then
            echo "self-test: $file with '$text' gave $got, expected $want"
            status=1
        fi
    done
    ((status == 0)) && echo "self-test: ${#cases[@]} cases as expected"
    return $status
}

if [[ ${1:-} == --self-test ]]; then
    self_test
    exit $?
fi
check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
