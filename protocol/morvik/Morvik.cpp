/*
 * Packs and unpacks the tag, word and counted data of the port driver's messages, and gets a
 * device's socket path from the platform layer.
 */
#include "protocol/morvik/Morvik.h"

#include "platform/ipc/ipc.h"

namespace morvik {

std::filesystem::path devicePath(std::string_view name) {
    return platform::ipc::devicePath(name);
}

platform::bytes::Bytes encode(const Message& m) {
    platform::bytes::Writer w;
    w.le32(m.tag).le32(m.word).le32(static_cast<std::uint32_t>(m.data.size())).raw(m.data);
    return w.take();
}

std::optional<Message> decode(platform::bytes::ByteSpan b) {
    platform::bytes::Reader r(b);
    Message m;
    m.tag = r.le32();
    m.word = r.le32();
    std::uint32_t n = r.le32();
    // Extra bytes after the data are refused too, not only a short message.
    if (!r.ok() || n != r.remaining()) return std::nullopt;
    auto data = r.take(n);
    m.data.assign(data.begin(), data.end());
    return m;
}

} // namespace morvik
