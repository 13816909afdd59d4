// Registers the scripts of the vehicle lookup.
void registerLookupScripts() {}
