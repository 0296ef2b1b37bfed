// ScriptException: the private exception that unwinds a script error to the
// nearest protected call inside this folder, which turns it into a status
// code. It never leaves engine/script: every entry point from outside either
// runs protected or, unprotected, calls the panic function and terminates.
#pragma once

struct ScriptException {
  int status;
};
