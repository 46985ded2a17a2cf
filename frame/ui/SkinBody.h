// The body of a frame bar drawn by one skin picture.
#pragma once

#include "engine/objects/LmControl.h"
#include "engine/objects/LmPicture.h"
#include "engine/runtime/GameCore.h"
#include "engine/runtime/LmDefs.h"

// Gives `bar` the named skin picture as its body. A skin without the picture is reported to the
// error module (code 1002) and left without a body. Gives the picture, which the bar may size by.
inline ImageRef SetSkinBody(CLmControl* bar, const char* imageName) {
  const ImageRef image = bar->GetResource(imageName, 0);
  if (!image.image) {
    if (GameCore* core = bar->GetCore()) core->SendModuleMessage(kLmErrorModuleId, 1002, 0, 0);
    return image;
  }
  if (CLmPicture* body = bar->NewPicture(image)) {
    bar->SetBody(body, kLinkPart);
    body->Show();
  }
  return image;
}
