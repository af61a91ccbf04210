// The object model's roots.
#include "core/object/object.h"

bool TXObject::Assign(const TXObject&) { return true; }
