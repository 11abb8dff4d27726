#include "SyntheticInput.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace kivo::x11 {

namespace {
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kAbsoluteMotion = 0;  // XTEST motion detail: 0 absolute, 1 relative
}  // namespace

ScreenPoint SyntheticInput::cursorPosition() {
    if (!usable() || root_ == 0) {
        return {};
    }
    xcb_generic_error_t* error = nullptr;
    auto pointer =
        takeReply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), &error), &error);
    if (!pointer) {
        return {};
    }
    return {pointer->root_x, pointer->root_y};
}

bool SyntheticInput::xtestAvailable() {
    if (xtestAvailable_ >= 0) {
        return xtestAvailable_ == 1;
    }
    xtestAvailable_ = 0;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_test_id);
    if (extension == nullptr || !extension->present) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto version = takeReply(
        xcb_test_get_version_reply(
            connection_, xcb_test_get_version(connection_, XCB_TEST_MAJOR_VERSION, XCB_TEST_MINOR_VERSION), &error),
        &error);
    xtestAvailable_ = version ? 1 : 0;
    return xtestAvailable_ == 1;
}

void SyntheticInput::clickAt(ScreenPoint at, int holdMilliseconds) {
    if (!usable() || root_ == 0 || !xtestAvailable()) {
        return;
    }
    const auto x = std::int16_t(std::clamp(at.x, int(INT16_MIN), int(INT16_MAX)));
    const auto y = std::int16_t(std::clamp(at.y, int(INT16_MIN), int(INT16_MAX)));
    const auto motion =
        xcb_test_fake_input_checked(connection_, XCB_MOTION_NOTIFY, kAbsoluteMotion, XCB_CURRENT_TIME, root_, x, y, 0);
    const auto press =
        xcb_test_fake_input_checked(connection_, XCB_BUTTON_PRESS, kLeftButton, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
    // Waiting for the server here starts the hold only once the press has happened.
    requestOk(connection_, motion);
    requestOk(connection_, press);
    // Deliberately blocking: the hold is the point, and the caller waits for the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(holdMilliseconds, 0)));
    // Released even if the press failed, so no button is left held down.
    const auto release =
        xcb_test_fake_input_checked(connection_, XCB_BUTTON_RELEASE, kLeftButton, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
    requestOk(connection_, release);
}

}  // namespace kivo::x11
