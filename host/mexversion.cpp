// The version text every module reports to the host that loads it.  Exported by the version
// script on ELF targets and by the .def file on Windows, where the attribute does not exist.
#if defined(_WIN32)
extern "C" const char* mexVersion()
#else
extern "C" __attribute__((visibility("default"))) const char* mexVersion()
#endif
{
    return "MATLAB R14 native";
}
