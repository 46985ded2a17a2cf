// Image buttons.
#include <gtest/gtest.h>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

TEST(ButtonTest, Placeholder) { WidgetFixture f; }

}  // namespace
