// The Property selector's getter.
#include "runtime/KZPropertyInterface.h"

#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

namespace {

KZLazySelector propertySelector;

} // namespace

KZSelector* KZSelector_Property() {
    static const KZSelectorDefinition definition{"Property", sizeof(KZPropertyInterface), nullptr, -1};
    // The lazy slot makes the selector on the first call and answers that same one on later calls.
    return KZGetLazySelector(&propertySelector, definition);
}
