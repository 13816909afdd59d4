// Registers the scripts of the vehicle lookup.
#include "lookup/API.h"
#include "lookup/GridResize.h"
#include "lookup/Keyboard.h"

void registerLookupScripts() {
    ll::registerClass<Keyboard>("Keyboard");
    ll::registerClass<API>("API");
    ll::registerClass<GridResize>("GridResize");
}
