// What the native tests need from the system beyond the standard library. Each
// platform implements it in its own folder (posix/ or windows/TestSystem.cpp), beside the tests
// that only make sense on that platform.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace QuilletTest {

// A new, empty directory in the system's temporary folder, its name starting with
// p_strPrefix; the empty string on failure.
std::string MakeTemporaryDirectory(const std::string& p_strPrefix);
// An entry the platform reports with the system attribute (on POSIX a FIFO). False on
// failure.
bool MakeSystemEntry(const std::string& p_strPath);
// Runs p_fn on a thread whose stack is p_nBytes large and waits for it.
void RunOnStack(size_t p_nBytes, const std::function<void()>& p_fn);

}  // namespace QuilletTest
