// Two copies started at the same moment: neither has a window yet for the other to find, and
// still exactly one keeps running while the other tells the user.
#include "Whiteboard.h"

namespace e2e {

TEST_F(Whiteboard, OfTwoCopiesStartedAtOnceOneRunsAndTheOtherShowsTheNotice) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Child a = start("a" + std::to_string(round));
        const Child b = start("b" + std::to_string(round));

        std::vector<WindowId> notices;
        ASSERT_TRUE(
            pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); }, 10s))
            << "no notice: both copies went on";
        ASSERT_EQ(notices.size(), 1u);
        const auto noticePid = session_->windowPid(notices[0]);
        ASSERT_TRUE(noticePid == std::uint32_t(a.pid) || noticePid == std::uint32_t(b.pid));
        const Child& told = noticePid == std::uint32_t(a.pid) ? a : b;
        const Child& runner = noticePid == std::uint32_t(a.pid) ? b : a;

        ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 10s));
        for (WindowId id : session_->findWindowsByClass(kToolbarClass, false))
            EXPECT_EQ(session_->windowPid(id), std::uint32_t(runner.pid)) << "a toolbar of the told copy";

        EXPECT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(notices[0])}).ok());
        EXPECT_TRUE(session_->xdotool({"key", "Return"}).ok());
        const auto status = session_->processes().waitExit(told, 5s);
        ASSERT_TRUE(status) << "still running after Return on the notice";
        EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
        EXPECT_TRUE(session_->processes().running(runner));

        session_->processes().stop(runner);
        ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kToolbarClass, false).empty(); }, 5s));
    }
}

}  // namespace e2e

namespace e2e {

// With no runtime folder the claim lives in the shared temporary folder, where another user
// could leave a file of that name and hold it: such a file is not ours and blocks nothing.
TEST_F(Whiteboard, AClaimFileOfAnotherUserInTheSharedFolderBlocksNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    const auto shared = session_->directory() / "shared-tmp";
    std::filesystem::create_directories(shared);
    const std::string display = session_->display();
    const auto lock =
        shared / (std::to_string(::getuid()) + "-kivo-whiteboard-_" + display.substr(display.find(':') + 1) + ".lock");
    ASSERT_TRUE(session_->run({"sh", "-c", "umask 0 && : > \"$0\" && chown 65534:65534 \"$0\"", lock.string()}).ok());
    // Held for as long as the test runs (who holds it does not matter: the file is not ours).
    session_->launch("holder", {"flock", lock.string(), "sleep", "60"});
    ASSERT_TRUE(pollUntil(
        [&] {
            return !session_->run({"flock", "-n", lock.string(), "true"}).ok();
        },
        5s))
        << "the file is not held";
    session_->launch("kivo", {"env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + shared.string(), KIVO_PROGRAM});
    EXPECT_TRUE(frameBecomes(kToolbarClass, strip(), 10s)) << "the program took another user's file for its own";
    EXPECT_TRUE(session_->findWindowsByName("^" + kNoticeTitle + "$").empty());
}

}  // namespace e2e
