// Copying an object with its children and components under a new parent,
// as a layout's template is copied at run time (a list item, say).
//
// Components are made through the registry and get the original's field
// values. References to objects inside the copied tree point at their copies;
// references elsewhere stay as they are. Listeners added at run time are not
// copied: a copied control gets the listeners its own scripts add when they
// start. The copy is created and started by the frame loop like any object
// that appears in the scene.
#pragma once

#include "platform/core/object.h"

namespace ll {

// The copy, appended as the last child of `parent`.
Object* instantiate(const Object& original, Object& parent);

}  // namespace ll
