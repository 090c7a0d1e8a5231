#pragma once
// A terminal emulator for tests (libvterm): bytes in, the grid of glyphs and the cursor out.
#include <vterm.h>

#include <string>
#include <string_view>

#include "console/Display.h"

namespace vorlix::testsupport {

class VtermScreen {
 public:
  VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<VtermScreen*>(user)->cursorVisible_ = value->boolean != 0;
      }
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Row and column from 1; a cell never written reads as a blank.
  char32_t glyph(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  Position cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return Position{pos.row + 1, pos.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
};

}  // namespace vorlix::testsupport
