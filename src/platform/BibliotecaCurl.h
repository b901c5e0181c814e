#pragma once

namespace travio {

// Initialises libcurl (and through it OpenSSL) once for the process, safely from any thread;
// every user of libcurl calls it before making a handle.
void IniciarCurl();

}  // namespace travio
