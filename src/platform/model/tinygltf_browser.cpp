// tinygltf's implementation for the web player, which cannot link Debian's
// libtinygltf: compiled from Debian's header, without its picture reading
// (the model loader sets its own).
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
