/*
 * Gathers the property tables of the core's persistent classes: the stream objects, items and
 * boxes, object components, data indexes and their items.
 */
#include "core/core_classes.h"

#include "core/data_index.h"
#include "core/object_component.h"
#include "core/stream_object.h"

std::vector<const TXPropertyTable*> CorePersistentClasses() {
  return {&TXStreamObject::Properties(),  &TXCustomSizeStreamObject::Properties(),
          &TXStreamItem::Properties(),    &TXStreamBox::Properties(),
          &TXObjectComponent::Properties(), &TXDataIndex::Properties(),
          &TXDataIndexItem::Properties()};
}
