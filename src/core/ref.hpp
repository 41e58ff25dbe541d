// Owned references and the one way a Python error travels through C++ code.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace zarn {

// Thrown when a Python exception is set; caught at every entry point, which then
// returns NULL (or -1) to the interpreter with the exception still set.
struct PyErrorSet {};

[[noreturn]] inline void fail() { throw PyErrorSet{}; }

// Owned reference: decrefs on destruction, moves, never copies implicitly.
class Ref {
public:
    Ref() noexcept = default;
    static Ref steal(PyObject* o) noexcept { Ref r; r.p_ = o; return r; }
    static Ref borrow(PyObject* o) noexcept { Py_XINCREF(o); return steal(o); }
    // A new reference from an API call: NULL means a Python error is set.
    static Ref check(PyObject* o) { if (!o) fail(); return steal(o); }

    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept { if (this != &o) { Py_XDECREF(p_); p_ = std::exchange(o.p_, nullptr); } return *this; }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    Ref dup() const noexcept { return borrow(p_); }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Py_CLEAR(p_); }

private:
    PyObject* p_ = nullptr;
};

inline void check_int(int rc) { if (rc < 0) fail(); }

// Runs a body that may throw PyErrorSet; turns C++ failures into Python ones.
template <class F>
PyObject* guard(F&& f) noexcept {
    try {
        return f();
    } catch (const PyErrorSet&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception");
        return nullptr;
    }
}

template <class F>
int guard_int(F&& f) noexcept {
    try {
        return f();
    } catch (const PyErrorSet&) {
        return -1;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception");
        return -1;
    }
}

inline Ref none() { return Ref::borrow(Py_None); }

}  // namespace zarn
