#include "DesktopWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "WindowManagerAtoms.h" // last: Xlib's macros clash with the names above

void prepareBareXServer()
{
    if (std::getenv ("DISPLAY") != nullptr)
        createWindowManagerAtoms();
}

namespace
{
// JUCE looks the atoms up once, when its first window needs them: before any test runs.
class BareXServer final : public ::testing::Environment
{
public:
    void SetUp() override { prepareBareXServer(); }
};

[[maybe_unused]] auto* const bareXServer = ::testing::AddGlobalTestEnvironment (new BareXServer);
} // namespace
