#include "platform/service/service.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace platform::service;

TEST(ServiceSink, ReportsGoToTheInstalledSinkAndTheOldOneComesBack) {
    {
        ScopedRecordingSink outer;
        {
            ScopedRecordingSink inner;
            reportError("Brisko", "Cannot register main window class");
            ASSERT_EQ(inner->reports.size(), 1u);
            EXPECT_EQ(inner->reports[0].source, "Brisko");
            EXPECT_EQ(inner->reports[0].text, "Cannot register main window class");
            EXPECT_EQ(inner->reports[0].severity, Severity::Error);
        }
        report(Severity::Warning, "Brisko", "after");
        ASSERT_EQ(outer->reports.size(), 1u);
        EXPECT_EQ(outer->reports[0].text, "after");
    }
}

TEST(ServiceSink, TheStreamSinkWritesOneLinePerReport) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    StreamSink sink(fds[1]);
    sink.report({Severity::Error, "Brisko", "Cannot load DZSL.DLL"});
    sink.report({Severity::Information, "Brisko", "second"});
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(out, "Brisko: Cannot load DZSL.DLL\nBrisko: second\n");
}
