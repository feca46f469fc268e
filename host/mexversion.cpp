// The version text every module reports to the host that loads it.
extern "C" __attribute__((visibility("default"))) const char* mexVersion()
{
    return "MATLAB R14 native";
}
