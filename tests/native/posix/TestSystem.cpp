/*
 * POSIX forms of the test system helpers: temporary directories come from mkdtemp, the system
 * entry is a FIFO, and RunOnStack runs a function on a pthread with the requested stack size and
 * joins it.
 */
#include "TestSystem.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace QuilletTest {

std::string MakeTemporaryDirectory(const std::string& p_strPrefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (p_strPrefix + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so on success the pattern string itself is the
  // created path.
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool MakeSystemEntry(const std::string& p_strPath) { return ::mkfifo(p_strPath.c_str(), 0644) == 0; }

void RunOnStack(size_t p_nBytes, const std::function<void()>& p_fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, p_nBytes);
  pthread_t thread;
  auto run = [](void* p_pFunction) -> void* {
    (*static_cast<const std::function<void()>*>(p_pFunction))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&p_fn)) == 0)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace QuilletTest
