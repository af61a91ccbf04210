// The persistent classes the framework itself defines, registered by name at first use.
#pragma once

#include <vector>

class TXPropertyTable;

// Tables of the framework's creatable persistent classes.
std::vector<const TXPropertyTable*> CorePersistentClasses();
