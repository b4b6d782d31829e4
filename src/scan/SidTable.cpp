#include "scan/SidTable.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace Quillet {
namespace SidTable {

namespace {

struct Table {
  std::mutex lock;
  std::deque<std::u16string> texts;  // a deque keeps every text where it is as it grows
  std::unordered_map<std::u16string, uint32_t> numbers;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: texts handed out stay valid at exit
  return *table;
}

}  // namespace

uint32_t Intern(const std::u16string& p_str) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.numbers.find(p_str);
  if (found != table.numbers.end()) return found->second;
  const uint32_t number = static_cast<uint32_t>(table.texts.size());
  table.texts.push_back(p_str);
  try {
    table.numbers.emplace(p_str, number);
  } catch (...) {
    table.texts.pop_back();
    throw;
  }
  return number;
}

const std::u16string& At(uint32_t p_n) {
  static const std::u16string none;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return p_n < table.texts.size() ? table.texts[p_n] : none;
}

}  // namespace SidTable
}  // namespace Quillet
