// ImagePtr: an owned image (any record object made through its class descriptor), destroyed
// through its class. The engine's lists of images hold these.
//
//   ImagePtr image = NewImage(TwTaskInfo::StaticClass());      // default values
//   ImagePtr copy = CloneImage(*image);
#pragma once

#include <memory>

#include "objectmodel/twobject.h"
#include "objectmodel/twobjectclass.h"

struct ImageDeleter {
    void operator()(TwObject* image) const {
        if (image)
            image->GetClass()->DestroyValue(image);
    }
};

using ImagePtr = std::unique_ptr<TwObject, ImageDeleter>;

inline ImagePtr NewImage(const TwObjectClass* cls) {
    return ImagePtr(static_cast<TwObject*>(cls->CreateValue()));
}

inline ImagePtr CloneImage(const TwObject& image) {
    return ImagePtr(image.Clone());
}
