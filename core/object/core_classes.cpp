/*
 * Lists the property tables of the framework's own persistent classes; the class registry seeds
 * its name map from this list the first time it is used.
 */
#include "core/object/core_classes.h"

#include "core/persistence/data_index.h"
#include "core/object/object_component.h"
#include "core/persistence/stream_object.h"

std::vector<const TXPropertyTable*> CorePersistentClasses() {
  return {&TXStreamObject::Properties(),  &TXCustomSizeStreamObject::Properties(),
          &TXStreamItem::Properties(),    &TXStreamBox::Properties(),
          &TXObjectComponent::Properties(), &TXDataIndex::Properties(),
          &TXDataIndexItem::Properties()};
}
