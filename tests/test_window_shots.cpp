// The screenshot run of the built program: every stage's image in every language, none blank, with no
// display and nothing stored in the settings.

#include "support/run_program.h"
#include "support/temp_dir.h"

#include <QColor>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

const char* const stages[] = {
    "1-idle",     "1b-last-take", "1c-menu",  "1d-settings",   "1e-settings-no-shortcut",
    "2a-waiting", "2-recording",  "3-review", "4-review-loud", "5-done"};

// An image with more than the background in it: some pixel far from the window's colour.
bool showsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (QColor(image.pixel(x, y)).lightness() > 80) return true;
    return false;
}

} // namespace

class WindowShots : public testing::TestWithParam<std::string> {};

TEST_P(WindowShots, EveryStageRendersWithoutADisplay) {
    TempDir dir;
    const std::string code = GetParam();
    // A take an earlier run left: the screenshots show a last take of their own and leave this one alone.
    const auto work = dir / "cache" / "Orvane-Tidemark";
    std::filesystem::create_directories(work);
    writeBytes(work / "take-5.caf", "");
    const auto result = runTidemark({"--lang", code, "--shot", (dir / "shots").string()},
                                    {{"DISPLAY", ""},
                                     {"WAYLAND_DISPLAY", ""},
                                     {"QT_QPA_PLATFORM", ""},
                                     {"TIDEMARK_TEST_SWITCH_LANG", "de"},
                                     {"XDG_CONFIG_HOME", (dir / "config").string()},
                                     {"XDG_CACHE_HOME", (dir / "cache").string()}});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* stage : stages) {
        const QImage image(
            QString::fromStdString((dir / "shots" / (std::string(stage) + "-" + code + ".png")).string()));
        ASSERT_FALSE(image.isNull()) << stage;
        EXPECT_EQ(image.size(), QSize(800, 1184)) << stage;
        EXPECT_TRUE(showsSomething(image)) << stage;
    }
    EXPECT_FALSE(
        QImage(QString::fromStdString((dir / "shots" / ("6-switch-to-de-" + code + ".png")).string()))
            .isNull());
    // The staged format and the switched language never reach the user's settings.
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "Orvane" / "Tidemark.conf"));
    EXPECT_TRUE(std::filesystem::exists(work / "take-5.caf"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowShots,
                         testing::Values("zh-Hant", "zh-Hans", "en", "ja", "ko", "de", "fr", "es"));
