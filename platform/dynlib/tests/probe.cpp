extern "C" __attribute__((visibility("default"))) int ProbeAdd(int a, int b) {
    return a + b;
}
