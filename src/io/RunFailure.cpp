/*
 * Builds the message and throws it as RunFailure; with errorNumber 0 it ends after the subject,
 * without a system reason.
 */
#include "io/RunFailure.h"

#include <cstring>

namespace quillory {

void ThrowIoFailure(const std::string& action, const std::string& subject, int errorNumber) {
  std::string message = "cannot " + action + " " + subject;
  if (errorNumber != 0) {
    message += ": ";
    message += std::strerror(errorNumber);
  }
  throw RunFailure(message);
}

}  // namespace quillory
