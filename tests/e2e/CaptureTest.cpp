// Screenshots as a user takes them: the whole screen with the toolbar's button, and a frame
// cropped out of an opened picture in the capture window, in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Whiteboard.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

inline constexpr int kFullScreenShotButton = 18;  // ToolButton19
inline constexpr int kCaptureToolButton = 20;     // ToolButton23
// Anchored at both ends, so that a longer class name containing this one does not match.
inline const std::string kCaptureClass = "^TCatchScreenShowForm$";

// Each channel is compared by itself and the limit counts as near: with tolerance 2, (30,160,90)
// matches (32,158,90) but not (33,160,90). Tolerance 0 asks for the exact colour.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Wide limits instead of one exact colour, because JPEG compression shifts the ink's values.
bool reddish(Rgb c) { return c.r >= 150 && c.g <= 100 && c.b <= 100; }

// Drives a private copy of the program through its windows and judges the pictures it leaves as
// files and on the clipboard. A shot's usual order is installProgram(), launch, waitForStrip(),
// inkAndShoot(), waitForNotice(), clipboardPicture(), then noticeText() and closeNotice(). The
// clipboard's picture must be fetched before noticeText(), which overwrites it.
class Screenshots : public Whiteboard {
protected:
    // A copy of the program in a folder of its own, so that what it saves beside itself is ours.
    fs::path installProgram(const std::string& folder) {
        // The folder lies in the session's own directory. copy_file() throws when the target
        // exists, so a test may use a folder name only once.
        const fs::path dir = session_->directory() / folder;
        fs::create_directories(dir);
        fs::copy_file(KIVO_PROGRAM, dir / "kivo-whiteboard");
        // Adds the owner's read, write and execute bits and leaves the others as copied.
        fs::permissions(dir / "kivo-whiteboard", fs::perms::owner_all, fs::perm_options::add);
        return dir;
    }

    // A failed ASSERT returns from this helper only. Callers wrap it, like the other void helpers,
    // in ASSERT_NO_FATAL_FAILURE so that the test ends too.
    void waitForStrip() { ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 10s)); }

    // ImageMagick's reading of a file: its size and its pixels. `format` forces the decoder.
    std::optional<Image> decode(const fs::path& file, const std::string& format = "") {
        // ImageMagick takes a prefix as the format to read: "bmp:" before the path has the file
        // read as a BMP whatever its extension says.
        const std::string source = format.empty() ? file.string() : format + ":" + file.string();
        const CommandResult size = session_->run({"identify", "-format", "%w %h", source});
        if (!size.ok()) return std::nullopt;
        Image image;
        std::istringstream(size.out) >> image.area.width >> image.area.height;
        // Raw output has no header, just three bytes per pixel, row by row from the top. That is
        // why the size had to be asked for separately.
        const CommandResult raw = session_->run({"convert", source, "-depth", "8", "rgb:-"}, 20s);
        // A 400 x 300 picture must give exactly 360000 bytes. The check turns down cut-off output
        // and a size that was not read, and keeps the loop below from running past the end in its
        // steps of three.
        if (!raw.ok() || raw.out.size() != std::size_t(image.area.width) * std::size_t(image.area.height) * 3)
            return std::nullopt;
        // The casts matter where char is signed: a byte of 200 would otherwise arrive as -56.
        for (std::size_t i = 0; i < raw.out.size(); i += 3)
            image.pixels.push_back(
                {std::uint8_t(raw.out[i]), std::uint8_t(raw.out[i + 1]), std::uint8_t(raw.out[i + 2])});
        return image;
    }

    // The files named by a ten-digit time stamp and the extension.
    static std::vector<fs::path> stamped(const fs::path& dir, const std::string& extension) {
        std::vector<fs::path> found;
        // The extension must begin with its dot, which the backslash makes literal: ".jpg" gives
        // [0-9]{10}\.jpg. regex_match wants the whole name, so a longer name ending the same way
        // is left out.
        const std::regex name("[0-9]{10}\\" + extension);
        // A folder not yet created counts as empty; the iterator would throw on it.
        if (!fs::exists(dir)) return found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
        return found;
    }

    // The predicate stores what it finds in `notices`, so the window returned is from the very
    // search that succeeded. With several notices open the first one found is taken.
    std::optional<WindowId> waitForNotice(std::chrono::milliseconds timeout = 10s) {
        std::vector<WindowId> notices;
        if (!pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); },
                       timeout))
            return std::nullopt;
        return notices.front();
    }

    // The notice's text, as its Ctrl+C copies it. Replaces what the clipboard held.
    std::string noticeText(WindowId notice) {
        // The key goes to the window that has the keyboard, so the notice must be active before
        // Ctrl+C is sent.
        session_->xdotool({"windowactivate", "--sync", std::to_string(notice)});
        session_->xdotool({"key", "ctrl+c"});
        std::string text;
        pollUntil(
            [&] {
                // The copy takes a moment, and until then the clipboard may hold the screenshot or
                // nothing readable. The notice's title in the text shows that the copy has
                // arrived. After three seconds the last text read is returned as it is, perhaps
                // empty, and the caller's check on it fails.
                const CommandResult r = session_->run({"xclip", "-selection", "clipboard", "-o"}, 3s);
                text = r.ok() ? r.out : "";
                return text.find(kNoticeTitle) != std::string::npos;
            },
            3s);
        return text;
    }

    // Waits until the notice is out of sight, so that the keys and clicks that follow do not land
    // on it.
    void closeNotice(WindowId notice) {
        ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(notice)}).ok());
        ASSERT_TRUE(session_->xdotool({"key", "Return"}).ok());
        ASSERT_TRUE(pollUntil([&] { return !session_->viewable(notice); }, 5s)) << "the notice stays";
    }

    fs::path clipboardPicture(const std::string& name) {
        // The result is not checked here. Without a PNG on the clipboard the file stays empty,
        // decode() returns nothing and the caller reports it.
        const CommandResult png = session_->run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, 5s);
        const fs::path file = session_->directory() / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(file, std::ios::binary) << png.out;
        return file;
    }

    // Ink across the board, then the full-screen screenshot with its notice up.
    void inkAndShoot(Point from, Point to) {
        ASSERT_NO_FATAL_FAILURE(expand());
        std::vector<Point> path;
        // The stroke is level: to.y is not used. From x 400 to 800 it has 11 points, 40 pixels
        // apart; a span that is no multiple of 40 ends short of to.x.
        for (int x = from.x; x <= to.x; x += 40) path.push_back({x, from.y});
        ASSERT_NO_FATAL_FAILURE(drag(path));
        // The ink must be on the screen before the button is pressed, or a missing stroke would
        // look like a fault of the screenshot. The middle of the span is the spot the tests look
        // at again in the picture.
        ASSERT_TRUE(pollUntil([&] { return reddish(session_->pixel((from.x + to.x) / 2, from.y)); }, 3s));
        // Returns right after the click; the caller waits for the notice.
        ASSERT_NO_FATAL_FAILURE(clickToolButton(kFullScreenShotButton));
    }

    // True once the window manager keeps the window off the taskbar and the pager.
    bool offTaskbar(WindowId window) {
        // The window manager sets these states in its own time, hence the polling. Both must be
        // present in the same reading.
        return pollUntil(
            [&] {
                const auto states = session_->windowStates(window);
                auto holds = [&](const char* s) { return std::find(states.begin(), states.end(), s) != states.end(); };
                return holds("_NET_WM_STATE_SKIP_TASKBAR") && holds("_NET_WM_STATE_SKIP_PAGER");
            },
            3s);
    }

    // The order runs from the bottom up, so the upper window comes later in it. A window missing
    // from the list gives false, before the iterators are compared.
    bool stackedAbove(WindowId upper, WindowId lower) {
        const auto order = session_->stackingOrder();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }

    // The screenshot shows the ink and, where the expanded toolbar was, the frozen desktop.
    void expectInkWithoutToolbar(const Image& shot, Point ink, const std::string& what) {
        // The size is settled first, as the points below are screen coordinates used directly as
        // picture coordinates.
        ASSERT_EQ(shot.area.width, session_->width()) << what;
        ASSERT_EQ(shot.area.height, session_->height()) << what;
        EXPECT_TRUE(reddish(shot.at(ink.x, ink.y))) << what << ": " << shot.at(ink.x, ink.y) << " at the ink";
        // Three spots at different heights of the expanded toolbar, so that a part of it left in
        // the picture is noticed too. The tolerance of 12 leaves room for JPEG.
        const Rect bar = expanded();
        for (Point p : {Point{bar.x + 10, bar.y + 10}, Point{bar.x + 50, bar.y + 100}, Point{bar.x + 80, bar.y + 300}})
            EXPECT_TRUE(near(shot.at(p.x, p.y), kDesktop, 12))
                << what << ": " << shot.at(p.x, p.y) << " where the toolbar was, at " << p.x << "," << p.y;
    }
};

// Follows one shot to both of its targets and back to the desktop. The JPEG and the clipboard's
// picture are held to the same expectations, so neither can pass for the other.
TEST_F(Screenshots, FullScreenShotWritesAJpegBesideTheProgramAndPutsItOnTheClipboard) {
    const fs::path dir = installProgram("bin");
    session_->launch("kivo", {(dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    // The stroke runs from x 400 to 800, and its middle, ink.x + 200, is where both pictures are
    // examined.
    const Point ink{400, session_->height() / 2 + 100};
    ASSERT_NO_FATAL_FAILURE(inkAndShoot(ink, {ink.x + 400, ink.y}));

    const auto notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice after the screenshot";
    const fs::path copied = clipboardPicture("clipboard.png");  // while the program owns it
    const auto files = stamped(dir, ".jpg");
    // The folder was made for this test, so exactly one stamped file also shows that the shot was
    // saved once.
    ASSERT_EQ(files.size(), 1u) << "one JPEG beside the program";
    EXPECT_NE(noticeText(*notice).find("全屏截图已复制到剪切板中，并保存到" + files[0].string()), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    // The board must go only after the notice is answered, so this is looked at after
    // closeNotice().
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
        << "back to the desktop";
    EXPECT_TRUE(frameBecomes(kToolbarClass, strip(), 3s));

    const auto saved = decode(files[0]);
    ASSERT_TRUE(saved) << "ImageMagick cannot read " << files[0];
    expectInkWithoutToolbar(*saved, {ink.x + 200, ink.y}, "the JPEG");
    const auto pasted = decode(copied);
    ASSERT_TRUE(pasted) << "no picture on the clipboard";
    expectInkWithoutToolbar(*pasted, {ink.x + 200, ink.y}, "the clipboard");
}

// A panel and another program's window (a terminal that had the keyboard) under the board:
// as the toolbar hides for the picture, the window manager hands the keyboard to the terminal
// and may stack it over the board; the picture is still the board with its ink.
class ScreenshotsOverAnotherProgram : public Screenshots {
protected:
    // The base class goes first, because the dock is shown through its session.
    void SetUp() override {
        Screenshots::SetUp();
        session_->showTopDock(40, {0, 0, 255});
    }
};

// Takes both kinds of screenshot over the same stroke, one after the other, so the second also
// shows that the ink is still there after the first.
TEST_F(ScreenshotsOverAnotherProgram, FullScreenAndAreaShotsShowTheInkThatLiesOverIt) {
    const fs::path dir = installProgram("bin");
    session_->launch("kivo", {(dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    const WindowId terminal = startTerminal(300, 150);
    // The window's real place is asked for, and the ink is laid relative to it: the window manager
    // may have put the terminal elsewhere than requested.
    const auto area = session_->windowArea(terminal);
    ASSERT_TRUE(area);
    const Point ink{area->x + 40, area->y + 60};
    const Point middle{ink.x + 200, ink.y};
    // Makes sure the terminal lies under the stroke's middle. Without this the later colour checks
    // could pass over bare desktop and show nothing about the other window.
    ASSERT_TRUE(near(session_->pixel(middle.x, middle.y), kTerminal, 2));

    ASSERT_NO_FATAL_FAILURE(inkAndShoot(ink, {ink.x + 400, ink.y}));
    auto notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice after the full-screen screenshot";
    const auto whole = decode(clipboardPicture("whole.png"));
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    ASSERT_TRUE(whole) << "no picture on the clipboard";
    EXPECT_TRUE(reddish(whole->at(middle.x, middle.y))) << whole->at(middle.x, middle.y) << " where the ink was";
    const auto files = stamped(dir, ".jpg");
    ASSERT_EQ(files.size(), 1u);
    const auto saved = decode(files[0]);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(reddish(saved->at(middle.x, middle.y))) << saved->at(middle.x, middle.y) << " in the JPEG";

    // The area screenshot's snapshot is the board too, ink and all.
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kRegionShotButton));
    // The expanded toolbar could be in the way of the drag, so it has to fold first.
    ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 5s));
    // The drag spans 300 x 60 pixels around the stroke's middle. In the cropped picture the ink is
    // therefore at (150, 30), and (150, 5) lies 25 rows above it, on the terminal.
    ASSERT_NO_FATAL_FAILURE(drag({{middle.x - 150, middle.y - 30}, {middle.x, middle.y}, {middle.x + 150, middle.y + 30}}));
    notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice after the area screenshot";
    const auto part = decode(clipboardPicture("part.png"));
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    ASSERT_TRUE(part) << "no picture on the clipboard";
    ASSERT_EQ(part->area.width, 300);
    EXPECT_TRUE(reddish(part->at(150, 30))) << part->at(150, 30) << " where the ink was";
    EXPECT_TRUE(near(part->at(150, 5), kTerminal, 2)) << part->at(150, 5) << " beside the ink";
}

// Makes the first choice of folder fail and expects the same shot, with the same notice text, in
// the session's Pictures folder instead.
TEST_F(Screenshots, FullScreenShotGoesToThePicturesFolderWhenTheProgramsFolderCannotBeWritten) {
    const fs::path dir = installProgram("readonly");
    // Read-only for root as well: a read-only bind mount of the folder in a private namespace.
    const std::string remount = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"";
    // A dry run of the same mount: `sh -c` hands the folder to the script as $0, and the probe
    // succeeds only if touch then fails. The mount ends with the probe's namespace, so the launch
    // below has to repeat it.
    const CommandResult probe =
        session_->run({"unshare", "-rm", "sh", "-c", remount + " && ! touch \"$0/probe\" 2>/dev/null", dir.string()});
    if (!probe.ok()) GTEST_SKIP() << "no private mount namespace here to make a folder read-only: " << probe.err;
    // `exec` replaces the shell, so the program itself runs inside the namespace with the
    // read-only folder.
    session_->launch("kivo", {"unshare", "-rm", "sh", "-c", remount + " && exec \"$0/kivo-whiteboard\"", dir.string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    const Point ink{400, session_->height() / 2 + 100};
    ASSERT_NO_FATAL_FAILURE(inkAndShoot(ink, {ink.x + 400, ink.y}));

    const auto notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice after the screenshot";
    // HOME is the session's, as the program sees it, not that of the process running the tests.
    const fs::path pictures = fs::path(session_->environment().at("HOME")) / "Pictures";
    const auto files = stamped(pictures, ".jpg");
    ASSERT_EQ(files.size(), 1u) << "one JPEG in " << pictures;
    // Nothing may have got into the program's folder, or the mount was not in force and the test
    // would show nothing.
    EXPECT_TRUE(stamped(dir, ".jpg").empty());
    EXPECT_NE(noticeText(*notice).find("全屏截图已复制到剪切板中，并保存到" + files[0].string()), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    const auto saved = decode(files[0]);
    ASSERT_TRUE(saved);
    expectInkWithoutToolbar(*saved, {ink.x + 200, ink.y}, "the JPEG");
}

// A write beyond the limit raises SIGXFSZ, which by default ends a process. A notice that still
// appears is thus the first proof that the program survived, and the folded toolbar at the end the
// second.
TEST_F(Screenshots, AFileSizeLimitFailsTheSaveWithoutEndingTheProgramOrLeavingAPartOfAPicture) {
    const fs::path dir = installProgram("limited");
    // Too small for any screenshot; the process is not ended by the limit.
    session_->launch("kivo", {"prlimit", "--fsize=4096", "--", (dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    const Point ink{400, session_->height() / 2 + 100};
    ASSERT_NO_FATAL_FAILURE(inkAndShoot(ink, {ink.x + 400, ink.y}));

    const auto notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice: the program ended at the limit";
    // The two checks belong together: the notice must still report the copy on the clipboard, but
    // must not claim that a file was saved.
    EXPECT_EQ(noticeText(*notice).find("并保存到"), std::string::npos) << noticeText(*notice);
    EXPECT_NE(noticeText(*notice).find("全屏截图已复制到剪切板中"), std::string::npos) << noticeText(*notice);
    const fs::path pictures = fs::path(session_->environment().at("HOME")) / "Pictures";
    // Looks in both places a shot may be saved to, and for any .jpg instead of stamped names only,
    // so that an unfinished file under another name is found as well. The Pictures folder need not
    // exist.
    for (const fs::path& folder : {dir, pictures}) {
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().extension(), ".jpg") << "a part of a picture left: " << entry.path();
    }
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    EXPECT_TRUE(frameBecomes(kToolbarClass, strip(), 3s)) << "the program goes on";
}

// Opens the capture window in its two ways, loads a picture, moves the frame onto it and saves one
// crop per format. All files are made first and compared afterwards with a single screenshot taken
// before the first capture.
TEST_F(Screenshots, CaptureWindowCropsAFrameOutOfAnOpenedPictureInEveryFormat) {
    const fs::path dir = installProgram("bin");
    // A green picture with a red block: the frame will take in part of each.
    const fs::path picture = session_->directory() / "picture.png";
    // The block covers columns 100 to 299 and rows 100 to 249, both ends included: 200 x 150
    // pixels.
    ASSERT_TRUE(session_
                    ->run({"convert", "-size", "600x500", "xc:rgb(30,160,90)", "-fill", "rgb(200,40,40)", "-draw",
                           "rectangle 100,100 299,249", picture.string()})
                    .ok());
    session_->launch("kivo", {(dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());

    auto captureWindowOpens = [&] {
        return pollUntil([&] { return !session_->findWindowsByClass(kCaptureClass).empty(); }, 5s);
    };
    auto captureWindowCloses = [&] {
        return pollUntil([&] { return session_->findWindowsByClass(kCaptureClass).empty(); }, 5s);
    };
    // The 60 ms between keys give the window time to move the focus. A failed ASSERT leaves only
    // this lambda; the test itself goes on to its next check.
    auto keys = [&](std::vector<std::string> names) {
        names.insert(names.begin(), {"key", "--delay", "60"});
        ASSERT_TRUE(session_->xdotool(names).ok());
    };

    // From its button; "关闭" (the keyboard's way: Edit_w, Edit_h, 截取, 关闭) ends it.
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kCaptureToolButton));
    ASSERT_TRUE(captureWindowOpens()) << "the capture button opens no window";
    // The window's frame must have settled before keys are sent, since the Tab counts start from
    // the focus of a freshly opened window.
    ASSERT_TRUE(frameBecomes(kCaptureClass, screen(), 5s));
    keys({"Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(captureWindowCloses()) << "关闭 does not close it";

    // From a double click on the tool bar, beside the buttons.
    ASSERT_NO_FATAL_FAILURE(expand());
    const Rect bar = expanded();
    ASSERT_TRUE(session_
                    ->xdotool({"mousemove", std::to_string(bar.x + 97), std::to_string(bar.y + 140), "click",
                               "--repeat", "2", "--delay", "80", "1"})
                    .ok());
    ASSERT_TRUE(captureWindowOpens()) << "the double click opens no window";

    // "打开...": the file dialog takes the picture's path.
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    std::vector<WindowId> dialogs;
    // The predicate fills `dialogs`, which is used just below.
    ASSERT_TRUE(pollUntil([&] { return !(dialogs = session_->findWindowsByName("^打开$")).empty(); }, 5s))
        << "no open dialog";
    session_->xdotool({"windowactivate", "--sync", std::to_string(dialogs[0])});
    ASSERT_TRUE(session_->xdotool({"type", "--delay", "20", picture.string()}).ok());
    keys({"Return"});
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByName("^打开$").empty(); }, 5s));
    // With the picture's corner at (50, 50), the screen's (60, 60) is its pixel (10, 10), green
    // and well outside the red block.
    ASSERT_TRUE(pollUntil(
        [&] {
            return near(session_->pixel(60, 60), {30, 160, 90}, 2);
        },
        5s))
        << "the picture is not drawn at (50, 50): " << session_->pixel(60, 60);

    // Drag the 400 x 300 frame from the middle of the screen onto the picture.
    const int left = (session_->width() - 400) / 2, top = (session_->height() - 300) / 2;
    // The frame is held at its middle and moves by as much as the mouse does. Letting go at (340,
    // 234) brings its corner to (140, 84) on any screen size.
    const Point grip{left + 200, top + 150};
    const Point frameAt{140, 84};  // picture pixel (90, 34) at the frame's corner
    ASSERT_NO_FATAL_FAILURE(
        drag({grip, {grip.x - 100, grip.y - 50}, {grip.x - (left - frameAt.x), grip.y - (top - frameAt.y)}}));
    // The red line runs just outside the area, so the pixel diagonally before the corner, (139,
    // 83), belongs to it.
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(frameAt.x - 1, frameAt.y - 1) == kRed; }, 3s))
        << "the red frame is not around the new place";
    // Taken before any capture, with the frame in its first place; the comparisons below allow for
    // the rows it moves later.
    const Image shown = session_->screenshot({0, 0, session_->width(), session_->height()});

    // Back from 打开... to the format box; then for each format: 截取 and the notices.
    keys({"shift+Tab"});
    const std::vector<std::string> extensions{".jpg", ".bmp", ".png", ".gif", ".ico"};
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // The focus is on 截取 after a capture: two Tabs lead to the format box, where Down picks
        // the next format, and two steps back lead to 截取 again. The first round starts in the
        // format box with ".jpg" and needs no arrow.
        if (i > 0) keys({"Tab", "Tab", "Down"});  // the arrow also moves the frame down a pixel
        keys({"shift+Tab", "shift+Tab", "space"});
        // ".ico" with 400 x 300 warns about the icon's sides first.
        for (int n = 0; n < (extensions[i] == ".ico" ? 2 : 1); ++n) {
            // Each notice is closed before the next is awaited, so the second round for ".ico"
            // gets the second notice.
            const auto notice = waitForNotice();
            ASSERT_TRUE(notice) << "no notice after capturing " << extensions[i];
            ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
        }
        // One file per extension by now; a second would mean that a later capture was still saved
        // in this format.
        ASSERT_TRUE(pollUntil([&] { return stamped(dir, extensions[i]).size() == 1; }, 3s)) << extensions[i];
    }

    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const fs::path file = stamped(dir, extensions[i]).at(0);
        // The ".ico" file is read as a BMP, and its full 400 x 300 size is expected like that of
        // the others.
        const auto image = decode(file, extensions[i] == ".ico" ? "bmp" : "");
        ASSERT_TRUE(image) << "ImageMagick cannot read " << file;
        EXPECT_EQ(image->area.width, 400) << file;
        EXPECT_EQ(image->area.height, 300) << file;
        // The format's place in the list equals the number of Down presses before it: 0 for
        // ".jpg", 2 for ".png", 4 for ".ico".
        const int shift = int(i);  // rows the frame moved down by then
        // JPEG is lossy and GIF has at most 256 colours, so both get some room; the other formats
        // must match to the pixel.
        const int tolerance = extensions[i] == ".jpg" ? 24 : extensions[i] == ".gif" ? 8 : 0;
        // Green, red and green again: in the opened picture these are (95, 39), (190, 184) and
        // (440, 284), plus the shift in rows.
        for (Point p : {Point{5, 5}, Point{100, 150}, Point{350, 250}}) {
            const Rgb want = shown.at(frameAt.x + p.x, frameAt.y + shift + p.y);
            EXPECT_TRUE(near(image->at(p.x, p.y), want, tolerance))
                << file << " at " << p.x << "," << p.y << ": " << image->at(p.x, p.y) << ", shown " << want;
        }
        // Compared with the colour the picture was made with, so that the test does not rest on
        // the screenshot alone. Even with the largest shift the point is at row 188, inside the
        // block.
        EXPECT_TRUE(near(image->at(100, 150), {200, 40, 40}, tolerance)) << file << ": the red block";
    }
}

// Places a dock and a plain window as landmarks, then checks that the capture window lies over
// them and that its snapshot shows them where they are.
TEST_F(Screenshots, CaptureWindowCoversTheWholeScreenOverADockAndStaysOffTheTaskbar) {
    constexpr Rgb kDock{0, 0, 255};
    constexpr Rgb kWindow{0, 200, 100};
    const fs::path dir = installProgram("bin");
    const WindowId dock = session_->showTopDock(40, kDock);
    session_->launch("kivo", {(dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    const WindowId window = session_->showColourWindow({300, 200, 200, 100}, kWindow);
    // Where the window really ended up, which the window manager decides; the corner checks below
    // depend on it.
    const Rect area = session_->windowArea(window).value();
    // The window must be painted before the snapshot is taken, or its colour would be missing from
    // it.
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(area.x + 1, area.y + 1) == kWindow; }, 5s));

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kCaptureToolButton));
    ASSERT_TRUE(frameBecomes(kCaptureClass, screen(), 5s)) << "over the dock, at (0, 0)";
    const WindowId capture = session_->findWindowsByClass(kCaptureClass).at(0);
    EXPECT_TRUE(offTaskbar(capture)) << "the capture window shows on the taskbar";
    EXPECT_TRUE(pollUntil([&] { return stackedAbove(capture, dock); }, 3s)) << "the dock stays above it";

    // The snapshot lines up with the screen: the dock's rows where the dock is, the window's
    // corners where they were.
    ASSERT_TRUE(session_->xdotool({"mousemove", "20", "19", "click", "--repeat", "2", "--delay", "80", "1"}).ok());
    // The dock fills rows 0 to 39. Row 45 turning into desktop tells that the double click has
    // taken effect, after which the remaining pixels can be read without waiting.
    EXPECT_TRUE(pollUntil([&] { return session_->pixel(1000, 45) == kDesktop; }, 3s))
        << "below the dock: " << session_->pixel(1000, 45);
    EXPECT_EQ(session_->pixel(1000, 39), kDock);
    // The first and the last pixel must have the window's colour and the row below it must not, so
    // a snapshot off by one row or column is caught.
    EXPECT_EQ(session_->pixel(area.x, area.y), kWindow);
    EXPECT_EQ(session_->pixel(area.x + area.width - 1, area.y + area.height - 1), kWindow);
    EXPECT_NE(session_->pixel(area.x, area.y + area.height), kWindow);

    // The frame goes down to the screen's last row, and what it holds there is the desktop.
    const int left = (session_->width() - 400) / 2, top = (session_->height() - 300) / 2;
    const Point grip{left + 200, top + 150};
    // The mouse goes to the screen's last pixel while holding the frame's middle, which would push
    // the frame 200 columns and 150 rows too far. It has to stop at the edge, with its top at
    // height - 300.
    ASSERT_NO_FATAL_FAILURE(
        drag({grip, {grip.x + 100, grip.y + 100}, {session_->width() - 1, session_->height() - 1}}));
    const int bottomTop = session_->height() - 300;
    // The frame covers the last 400 columns, so this column lies within it, and the row is the one
    // just above its area.
    EXPECT_TRUE(pollUntil([&] { return session_->pixel(session_->width() - 100, bottomTop - 1) == kRed; }, 3s))
        << "the red frame is not along the screen's bottom";
    ASSERT_TRUE(session_->xdotool({"key", "--delay", "60", "Tab", "Tab", "space"}).ok());  // 截取
    const auto notice = waitForNotice();
    ASSERT_TRUE(notice) << "no notice after the capture";
    const auto copied = decode(clipboardPicture("capture.png"));
    ASSERT_NO_FATAL_FAILURE(closeNotice(*notice));
    ASSERT_TRUE(copied) << "no picture on the clipboard";
    ASSERT_EQ(copied->area.width, 400);
    ASSERT_EQ(copied->area.height, 300);
    // All 120000 pixels must be desktop: one row of the red line or of anything beyond the screen
    // would lower the count.
    EXPECT_EQ(copied->count(kDesktop), 400u * 300u) << "bottom right corner " << copied->at(399, 299);
}

// Swaps the backdrop three times over one opened photo: for black, for a picture, and back to the
// photo's own green when the tolerance is 0.
TEST_F(Screenshots, CaptureWindowSwapsAPlainBackdropForAColourAndForAPictureThatTheKeysMove) {
    const fs::path dir = installProgram("bin");
    // A figure (red block) in front of a plain green backdrop; a yellow picture with a blue
    // stripe along its left edge to swap in.
    const fs::path photo = session_->directory() / "photo.png";
    const fs::path backdrop = session_->directory() / "backdrop.png";
    // The figure covers columns 100 to 199 and rows 60 to 139 of the 300 x 200 photo, so the green
    // backdrop surrounds it.
    ASSERT_TRUE(session_
                    ->run({"convert", "-size", "300x200", "xc:rgb(30,160,90)", "-fill", "rgb(200,40,40)", "-draw",
                           "rectangle 100,60 199,139", photo.string()})
                    .ok());
    // The stripe is columns 0 to 2, three pixels wide, as far as one press of A moves the picture.
    // The picture is larger than the photo and still reaches its right edge after that move.
    ASSERT_TRUE(session_
                    ->run({"convert", "-size", "400x300", "xc:rgb(250,220,0)", "-fill", "rgb(0,0,255)", "-draw",
                           "rectangle 0,0 2,299", backdrop.string()})
                    .ok());
    session_->launch("kivo", {(dir / "kivo-whiteboard").string()});
    ASSERT_NO_FATAL_FAILURE(waitForStrip());
    auto keys = [&](std::vector<std::string> names) {
        names.insert(names.begin(), {"key", "--delay", "60"});
        ASSERT_TRUE(session_->xdotool(names).ok());
    };
    auto chooseFile = [&](const fs::path& file) {
        std::vector<WindowId> dialogs;
        ASSERT_TRUE(pollUntil([&] { return !(dialogs = session_->findWindowsByName("^打开$")).empty(); }, 5s))
            << "no open dialog";
        // The path is typed to whichever window has the keyboard, so the dialog must be active
        // first.
        session_->xdotool({"windowactivate", "--sync", std::to_string(dialogs[0])});
        ASSERT_TRUE(session_->xdotool({"type", "--delay", "20", file.string()}).ok());
        keys({"Return"});
        ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByName("^打开$").empty(); }, 5s));
    };
    const int result = session_->width() / 2;  // the result's left edge; its top is at 50
    auto shows = [&](Point at, Rgb colour) {
        return pollUntil([&] { return near(session_->pixel(at.x, at.y), colour, 2); }, 5s);
    };
    // Within the result these are pixels (1, 10), (10, 10) and (150, 100): on the stripe, on the
    // backdrop beside it and inside the red figure.
    const Point edge{result + 1, 60}, beside{result + 10, 60}, figure{result + 150, 150};

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kCaptureToolButton));
    ASSERT_TRUE(pollUntil([&] { return !session_->findWindowsByClass(kCaptureClass).empty(); }, 5s));
    ASSERT_TRUE(frameBecomes(kCaptureClass, screen(), 5s));
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "space"});  // 打开...
    ASSERT_NO_FATAL_FAILURE(chooseFile(photo));
    ASSERT_TRUE(shows({60, 60}, {30, 160, 90})) << "the photo is not drawn at (50, 50)";

    // 换背景色: the colour dialog starts at black; taking it turns the backdrop black.
    keys({"Tab", "space"});
    std::vector<WindowId> colourDialogs;
    ASSERT_TRUE(pollUntil([&] { return !(colourDialogs = session_->findWindowsByName("^颜色$")).empty(); }, 5s));
    session_->xdotool({"windowactivate", "--sync", std::to_string(colourDialogs[0])});
    keys({"Return"});
    EXPECT_TRUE(shows(beside, {0, 0, 0})) << session_->pixel(beside.x, beside.y);
    EXPECT_TRUE(shows(figure, {200, 40, 40})) << "the figure stays";
    EXPECT_TRUE(shows({60, 60}, {30, 160, 90})) << "the source stays beside the result";

    // 换背景图, then A moves the picture 3 pixels to the left behind the figure and D back.
    keys({"Tab", "space"});
    ASSERT_NO_FATAL_FAILURE(chooseFile(backdrop));
    // The stripe starts at the result's left edge, so pixel 1 is blue and pixel 10 already yellow.
    EXPECT_TRUE(shows(edge, {0, 0, 255})) << session_->pixel(edge.x, edge.y);
    EXPECT_TRUE(shows(beside, {250, 220, 0})) << session_->pixel(beside.x, beside.y);
    EXPECT_TRUE(shows(figure, {200, 40, 40}));
    keys({"a"});
    // Three pixels to the left bring the picture's column 4, which is yellow, to pixel 1.
    EXPECT_TRUE(shows(edge, {250, 220, 0})) << "A does not move the picture";
    keys({"d"});
    EXPECT_TRUE(shows(edge, {0, 0, 255})) << "D does not move it back";

    // Tolerance 0, typed: nothing is replaced.
    keys({"Tab", "End", "BackSpace", "BackSpace", "BackSpace", "0"});
    // The photo's own green is back after two swaps, so the result is worked out from the photo
    // each time and not from the previous result.
    EXPECT_TRUE(shows(beside, {30, 160, 90})) << session_->pixel(beside.x, beside.y);
}

}  // namespace
