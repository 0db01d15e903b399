/*
 * Turns entries into the bytes of a dictionary file: each entry becomes a symbol stream, the
 * streams give symbol counts, the counts a code tree, and the tree both the table in the file and
 * the bit strings used for coding. A test may run the steps itself and change a stream or a coded
 * blob in between, as long as the code book knows the symbols it codes. Offsets are worked out
 * last, from the blobs as handed in, so they fit changed blobs too.
 */
#include "reader/support/TestDictionary.h"

#include <algorithm>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>

namespace quillory::reader::testing {
namespace {

struct Node {
  bool leaf = false;
  std::uint8_t symbol = 0;
  std::unique_ptr<Node> left;
  std::unique_ptr<Node> right;
};

std::unique_ptr<Node> Leaf(std::uint8_t symbol) {
  auto node = std::make_unique<Node>();
  node->leaf = true;
  node->symbol = symbol;
  return node;
}

std::unique_ptr<Node> Join(std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
  auto node = std::make_unique<Node>();
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

// Joins the two lightest slots until one is left. With counts a 1, b 1, c 3 it joins a and b
// first, then that pair with c, so c gets a one-bit code. The slot number settles equal weights,
// which keeps the tree the same from run to run.
std::unique_ptr<Node> HuffmanTree(const std::map<std::uint8_t, std::uint64_t>& counts) {
  using Item = std::pair<std::uint64_t, std::size_t>;  // weight, slot; slot breaks ties
  std::vector<std::unique_ptr<Node>> slots;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (const auto& [symbol, count] : counts) {
    slots.push_back(Leaf(symbol));
    queue.push({count, slots.size() - 1});
  }
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    slots.push_back(Join(std::move(slots[a.second]), std::move(slots[b.second])));
    queue.push({a.first + b.first, slots.size() - 1});
  }
  return std::move(slots[queue.top().second]);
}

// Built from the back, so symbols must not be empty: x, y, z get the codes 0, 10 and 11.
std::unique_ptr<Node> ChainTree(const std::vector<std::uint8_t>& symbols) {
  std::unique_ptr<Node> tail = Leaf(symbols.back());
  for (std::size_t i = symbols.size() - 1; i-- > 0;) {
    tail = Join(Leaf(symbols[i]), std::move(tail));
  }
  return tail;
}

void Serialize(const Node& node, std::string& path, CodeBook& book) {
  const std::size_t record = book.treeTable.size() / 3;
  if (node.leaf) {
    book.treeTable.insert(book.treeTable.end(), {0x00, node.symbol, 0x00});
    book.codes[node.symbol] = path;
    return;
  }
  book.treeTable.insert(book.treeTable.end(), {0x01, 0x00, 0x00});
  path.push_back('0');
  Serialize(*node.left, path, book);
  path.back() = '1';
  // The left subtree is written by now, so the next free record is where the right one begins, and
  // the two placeholder bytes can be filled. The left child needs no number because it directly
  // follows its parent.
  const std::size_t right = book.treeTable.size() / 3;
  book.treeTable[3 * record + 1] = static_cast<std::uint8_t>(right >> 8);
  book.treeTable[3 * record + 2] = static_cast<std::uint8_t>(right);
  Serialize(*node.right, path, book);
  path.pop_back();
}

void PutUint32(Bytes& out, std::uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutMasked(Bytes& out, std::string_view text) {
  for (const char c : text) {
    // 'T' (0x54) is stored as 0x5E. AssembleFile adds the terminators unmasked, so a title with
    // 0xF5 or a description with a newline would come out with a terminator inside.
    out.push_back(static_cast<std::uint8_t>(c) ^ 0x0A);
  }
}

}  // namespace

CodeBook MakeCodeBook(const std::vector<std::string>& streams, TreeShape shape, bool allSymbols) {
  std::map<std::uint8_t, std::uint64_t> counts;
  for (const std::string& stream : streams) {
    for (const char c : stream) {
      ++counts[static_cast<std::uint8_t>(c)];
    }
  }
  if (allSymbols) {
    for (unsigned symbol = 0; symbol < 256; ++symbol) {
      counts.try_emplace(static_cast<std::uint8_t>(symbol), 0);
    }
  }
  // With one symbol the root would be a leaf with an empty code, which EncodeStream takes for an
  // absent symbol.
  if (counts.size() < 2) {
    throw std::invalid_argument("a code tree needs two symbols at least");
  }
  std::vector<std::uint8_t> symbols;
  for (const auto& item : counts) {
    symbols.push_back(item.first);
  }
  const auto root = shape == TreeShape::Chain ? ChainTree(symbols) : HuffmanTree(counts);
  CodeBook book;
  std::string path;
  Serialize(*root, path, book);
  return book;
}

Bytes EncodeStream(const CodeBook& book, std::string_view stream) {
  Bytes out;
  // 8 means that no byte is open, so the first bit adds one and an empty stream gives no bytes.
  int used = 8;
  for (const char c : stream) {
    const std::string& code = book.codes[static_cast<std::uint8_t>(c)];
    if (code.empty()) {
      throw std::invalid_argument("symbol missing from the code book");
    }
    for (const char bit : code) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      if (bit == '1') {
        out.back() |= static_cast<std::uint8_t>(0x80 >> used);
      }
      ++used;
    }
  }
  return out;
}

std::string EntryStream(const Entry& entry) {
  return entry.headword + std::string(1, '\0') + entry.definition + "\xFF";
}

Bytes AssembleFile(std::string_view title, std::string_view description, std::uint32_t flags,
                   const CodeBook& book, const std::vector<Bytes>& entryBlobs) {
  Bytes out = {0x00, 'Q', 'L', 0x00};
  PutUint32(out, 0x004D87B0);
  PutUint32(out, flags);
  PutUint32(out, entryBlobs.size());
  PutMasked(out, title);
  out.push_back(0xFF);
  PutMasked(out, description);
  out.push_back(0x00);
  out.insert(out.end(), book.treeTable.begin(), book.treeTable.end() - 1);
  // Offsets count from the start of the file and skip the offset table itself: the two-entry
  // example has 52 bytes here and two offsets, so its first entry is at 60. The top byte of the
  // first offset also stands in for the last tree record's dropped third byte, and is 0x00 while
  // the position is below 2^24.
  std::uint64_t position = out.size() + 4 * entryBlobs.size();
  for (const Bytes& blob : entryBlobs) {
    PutUint32(out, position);
    position += blob.size();
  }
  for (const Bytes& blob : entryBlobs) {
    out.insert(out.end(), blob.begin(), blob.end());
  }
  return out;
}

Bytes BuildDictionary(const DictionaryPlan& plan) {
  std::vector<std::string> streams;
  for (const Entry& entry : plan.entries) {
    streams.push_back(EntryStream(entry));
  }
  const CodeBook book = MakeCodeBook(streams, plan.shape, plan.allSymbols);
  std::vector<Bytes> blobs;
  for (const std::string& stream : streams) {
    blobs.push_back(EncodeStream(book, stream));
  }
  return AssembleFile(plan.title, plan.description, plan.flags, book, blobs);
}

}  // namespace quillory::reader::testing
