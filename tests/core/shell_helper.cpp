// Started by the shell tests: writes each argument, in brackets, to the file
// named by ZARVO_HELPER_OUT, so the test sees what the shell handed over.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  wchar_t path[1024];
  if (!GetEnvironmentVariableW(L"ZARVO_HELPER_OUT", path, 1024)) return 1;
  wchar_t temp[1040];
  wsprintfW(temp, L"%s.tmp", path);
  FILE* f = _wfopen(temp, L"wb");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) {
    char text[1024];
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
    std::fprintf(f, "[%s]", text);
  }
  std::fclose(f);
  MoveFileW(temp, path);  // the test sees the whole file or none
  return 0;
}
