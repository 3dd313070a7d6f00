// Loads the probe library at start, so that the loader runs its start-up code.
extern "C" int valgrind_supp_probe_loaded();

int main() {
    return valgrind_supp_probe_loaded() == 1 ? 0 : 1;
}
