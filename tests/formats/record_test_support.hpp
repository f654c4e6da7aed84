#pragma once
// The record tests use the shared error-text helper.
#include "support/error_text.hpp"
