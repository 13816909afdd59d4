// Registers every script class of the app with the reflection registry, so
// scene files can name them. Called once by each player before any scene loads.
#pragma once

void registerAppScripts();
