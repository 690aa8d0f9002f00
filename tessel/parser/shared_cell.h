// SharedCell<T>: a single-thread, reference-counted cell with borrow checking. The parser
// keeps one handle to each observer it calls; the tool keeps another to read the results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace tessel::parser {

// Borrow bookkeeping shared by every cell type: any number of shared borrows or one exclusive
// borrow. A borrow that cannot be granted is a programming error and stops the program.
class CellBorrows {
 public:
  void acquire_shared() {
    if (state_ < 0) fail("shared borrow while exclusively borrowed");
    ++state_;
  }
  void release_shared() { --state_; }
  void acquire_exclusive() {
    if (state_ != 0) fail("exclusive borrow while already borrowed");
    state_ = -1;
  }
  void release_exclusive() { state_ = 0; }
  bool is_borrowed() const { return state_ != 0; }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "tessel: shared cell: %s\n", what);
    std::abort();
  }
  int32_t state_ = 0;  // > 0 shared borrows, -1 exclusive
};

template <typename T>
class SharedCell : public CellBorrows {
 public:
  template <typename... Args>
  explicit SharedCell(Args&&... args) : value_(std::forward<Args>(args)...) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  class Ref {
   public:
    explicit Ref(const SharedCell& cell) : cell_(&cell) { const_cast<SharedCell&>(cell).acquire_shared(); }
    ~Ref() { const_cast<SharedCell*>(cell_)->release_shared(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const SharedCell* cell_;
  };

  class RefMut {
   public:
    explicit RefMut(SharedCell& cell) : cell_(&cell) { cell.acquire_exclusive(); }
    ~RefMut() { cell_->release_exclusive(); }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    SharedCell* cell_;
  };

  Ref borrow() const { return Ref(*this); }
  RefMut borrow_mut() { return RefMut(*this); }
  // Unchecked access for code that holds the borrow itself (the parser's forwarding).
  T& value_unchecked() { return value_; }

 private:
  T value_;
};

// The handle a tool gets back from registration.
template <typename T>
using Shared = std::shared_ptr<SharedCell<T>>;

// Holds a borrow for the duration of a forwarded call; released also when the call unwinds.
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(CellBorrows& cell) : cell_(cell) { cell_.acquire_exclusive(); }
  ~ExclusiveBorrow() { cell_.release_exclusive(); }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  CellBorrows& cell_;
};

}  // namespace tessel::parser
