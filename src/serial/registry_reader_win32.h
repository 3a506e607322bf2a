#pragma once
// The real registry behind IRegistryReader (Windows builds only).

#include <memory>

#include "serial/registry_reader.h"

namespace vantix {

std::unique_ptr<IRegistryReader> MakeWin32RegistryReader();

}  // namespace vantix
