// The state the system, input, web and movie tags leave for the engine (CEngineSystem.h).
#include "engine/CEngineSystem.h"

#include "engine/CTavmereHttp.h"
#include "win32/CIme.h"
#include "win32/CTextField.h"

#include <utility>

namespace tavmere
{

CEngineSystem::CEngineSystem(std::unique_ptr<CTavmereHttp> http) : m_http(std::move(http)) {}

CEngineSystem::~CEngineSystem() = default;

} // namespace tavmere
