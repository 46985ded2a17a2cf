// Text from other users drawn on a canvas: the escape lives with the chat escape, in one place.
#pragma once

#include "frame/app/ChatMarkup.h"
