#include "laptopfiles/SendForm.h"

#include "laptopfiles/ProgramRecogniser.h"

namespace vorlix {

SendForm sendForm(const Text& image) {
  SendForm form;
  if (!looksTokenised(image)) return form;
  Detokenised program = detokenise(image);
  if (program.broken) {
    form.kind = SendForm::Kind::Refused;
    form.broken = *program.broken;
    return form;
  }
  form.kind = SendForm::Kind::Listing;
  form.listing = std::move(program.listing);
  form.lineCount = program.lineCount;
  return form;
}

}  // namespace vorlix
