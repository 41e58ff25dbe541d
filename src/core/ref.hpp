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
//
// Its operations sit on every path of the engine and are a few instructions each:
// they are always inlined (the interpreter's own Py_INCREF and Py_DECREF are), so
// that how much the optimiser inlines elsewhere never turns them into calls.
#define ZARN_INLINE [[gnu::always_inline]] inline
class Ref {
public:
    Ref() noexcept = default;
    ZARN_INLINE static Ref steal(PyObject* o) noexcept { Ref r; r.p_ = o; return r; }
    ZARN_INLINE static Ref borrow(PyObject* o) noexcept {
        if (o) Py_INCREF(o);
        return steal(o);
    }
    // A new reference from an API call: NULL means a Python error is set.
    ZARN_INLINE static Ref check(PyObject* o) { if (!o) fail(); return steal(o); }

    ZARN_INLINE Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ZARN_INLINE Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            release_ref(p_);
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ZARN_INLINE ~Ref() { release_ref(p_); }

    ZARN_INLINE PyObject* get() const noexcept { return p_; }
    ZARN_INLINE PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    ZARN_INLINE Ref dup() const noexcept { return borrow(p_); }
    ZARN_INLINE explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Py_CLEAR(p_); }

private:
    ZARN_INLINE static void release_ref(PyObject* o) noexcept {
        if (o) Py_DECREF(o);
    }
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

// Runs `tidy`, the tidying up between an error and its propagation (a stream given
// back the bytes a shortcut took ahead, a traceback entry), with the pending
// exception taken aside, and sets that exception again after it, however `tidy`
// ends: `tidy` runs as with no error set, and what propagates is the error it found.
// A Python error of `tidy`'s own is dropped.
template <class F>
void keeping_error(F&& tidy) {
    struct Aside {
        PyObject* exc = PyErr_GetRaisedException();
        // Replaces (and drops) whatever `tidy` left set.
        ~Aside() { PyErr_SetRaisedException(exc); }
    } aside;
    try {
        tidy();
    } catch (const PyErrorSet&) {
    }
}

}  // namespace zarn
