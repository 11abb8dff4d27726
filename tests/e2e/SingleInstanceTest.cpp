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
        ASSERT_TRUE(pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); },
                              10s))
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
