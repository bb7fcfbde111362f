// Translation unit for targets whose only purpose is to hold a shared
// precompiled header or to gather static libraries.
