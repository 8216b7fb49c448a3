// A loadable module with one export, standing in for a graphics library.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 4242; }
