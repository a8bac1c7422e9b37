// The program where there is nothing to show its window on: no display at all, a display or a
// Wayland socket with no server behind it, or the user's own platform without its display. It
// ends with exit code 1 and says why in Portuguese, instead of Qt's English text and an abort.
#include "display_failure_guard.h"
#include "platform_choice.h"
#include "program_run.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct NoDisplayCase
{
    const char *name;
    std::function<ChildProcess::Environment(const ScratchFolder &)> environment;
    const char *message;
};

void PrintTo(const NoDisplayCase &c, std::ostream *out)
{
    *out << c.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase>
{
};

TEST_P(NoDisplayTest, EndsWithCodeOneAndSaysWhyInPortuguese)
{
    const ScratchFolder runtime;
    ProgramRun run(With(NoSession(), GetParam().environment(runtime)));
    const std::optional<int> status = run.process().waitFor(Patience);
    ASSERT_TRUE(status) << "the program is still running";
    EXPECT_TRUE(EndedWithCode(*status, 1)) << Ending(*status) << "\n" << run.errors();
    // The Portuguese message alone: none of Qt's English lines about plugins.
    EXPECT_EQ(run.errors(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, NoDisplayTest,
    testing::Values(
        NoDisplayCase{"NothingSet",
                      [](const ScratchFolder &) { return ChildProcess::Environment{}; },
                      NoDisplayMessage},
        NoDisplayCase{"X11DisplayWithoutServer",
                      [](const ScratchFolder &) {
                          return ChildProcess::Environment{{"DISPLAY", UnusedDisplay()}};
                      },
                      DisplayFailedMessage},
        NoDisplayCase{"WaylandSocketWithoutCompositor",
                      [](const ScratchFolder &runtime) {
                          return ChildProcess::Environment{{"XDG_RUNTIME_DIR", runtime.path()},
                                                           {"WAYLAND_DISPLAY", "wayland-9"}};
                      },
                      DisplayFailedMessage},
        // The user's own choice is kept, and its failure is told the same way.
        NoDisplayCase{"UsersX11WithoutDisplay",
                      [](const ScratchFolder &) {
                          return ChildProcess::Environment{{"QT_QPA_PLATFORM", "xcb"}};
                      },
                      DisplayFailedMessage}),
    [](const testing::TestParamInfo<NoDisplayCase> &info) { return std::string(info.param.name); });

} // namespace
