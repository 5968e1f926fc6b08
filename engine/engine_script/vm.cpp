// The dispatch loop and the value operations it shares with the C API.
#include "engine_script/vm.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/opcodes.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

namespace {

constexpr int MAXTAGLOOP = 100;

inline lua_Number arithOp(TMS op, lua_Number a, lua_Number b) {
    switch (op) {
        case TM_ADD:
            return a + b;
        case TM_SUB:
            return a - b;
        case TM_MUL:
            return a * b;
        case TM_DIV:
            return a / b;
        case TM_MOD:
            return a - floor(a / b) * b;
        case TM_POW:
            return pow(a, b);
        case TM_UNM:
            return -a;
        default:
            return 0;
    }
}

void callTMres(lua_State* L, TValue* res, const TValue* f, const TValue* p1, const TValue* p2) {
    ptrdiff_t result = savestack(L, res);
    setobj(L->top, f);
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    checkStack(L, 3);
    L->top += 3;
    call(L, L->top - 3, 1);
    res = restorestack(L, result);
    L->top--;
    setobj(res, L->top);
}

void callTM(lua_State* L, const TValue* f, const TValue* p1, const TValue* p2, const TValue* p3) {
    setobj(L->top, f);
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    setobj(L->top + 3, p3);
    checkStack(L, 4);
    L->top += 4;
    call(L, L->top - 4, 0);
}

bool callBinTM(lua_State* L, const TValue* p1, const TValue* p2, TValue* res, TMS event) {
    const TValue* tm = getTMbyObj(L, p1, event);
    if (ttisnil(tm)) tm = getTMbyObj(L, p2, event);
    if (ttisnil(tm)) return false;
    callTMres(L, res, tm, p1, p2);
    return true;
}

const TValue* getCompTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
    const TValue* tm1 = fastTM(L, mt1, event);
    if (tm1 == nullptr) return nullptr;
    if (mt1 == mt2) return tm1;
    const TValue* tm2 = fastTM(L, mt2, event);
    if (tm2 == nullptr) return nullptr;
    if (rawEqualObj(tm1, tm2)) return tm1;
    return nullptr;
}

int callOrderTM(lua_State* L, const TValue* p1, const TValue* p2, TMS event) {
    const TValue* tm1 = getTMbyObj(L, p1, event);
    if (ttisnil(tm1)) return -1;
    const TValue* tm2 = getTMbyObj(L, p2, event);
    if (!rawEqualObj(tm1, tm2)) return -1;
    callTMres(L, L->top, tm1, p1, p2);
    return !l_isfalse(L->top);
}

int strCompare(const TString* ls, const TString* rs) {
    const char* l = ls->data();
    size_t ll = ls->len;
    const char* r = rs->data();
    size_t lr = rs->len;
    for (;;) {
        int temp = strcoll(l, r);
        if (temp != 0) return temp;
        // equal up to a zero byte
        size_t len = strlen(l);
        if (len == lr) return (len == ll) ? 0 : 1;
        if (len == ll) return -1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

bool lessEqual(lua_State* L, const TValue* l, const TValue* r) {
    if (ttype(l) != ttype(r)) orderError(L, l, r);
    if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
    if (ttisstring(l)) return strCompare(rawtsvalue(l), rawtsvalue(r)) <= 0;
    int res = callOrderTM(L, l, r, TM_LE);
    if (res != -1) return res != 0;
    res = callOrderTM(L, r, l, TM_LT);
    if (res != -1) return res == 0;
    orderError(L, l, r);
}

void arith(lua_State* L, TValue* ra, const TValue* rb, const TValue* rc, TMS op) {
    TValue tempb, tempc;
    const TValue *b, *c;
    if ((b = toNumber(rb, &tempb)) != nullptr && (c = toNumber(rc, &tempc)) != nullptr)
        setnvalue(ra, arithOp(op, nvalue(b), nvalue(c)));
    else if (!callBinTM(L, rb, rc, ra, op))
        arithError(L, rb, rc);
}

void traceExec(lua_State* L, const Instruction* pc) {
    lu_byte mask = L->hookmask;
    const Instruction* oldpc = L->savedpc;
    L->savedpc = pc;
    if ((mask & LUA_MASKCOUNT) && L->hookcount == 0) {
        resetHookCount(L);
        callHook(L, LUA_HOOKCOUNT, -1);
    }
    if (mask & LUA_MASKLINE) {
        Proto* p = static_cast<LClosure*>(ci_func(L->ci))->p;
        int npc = pcRel(pc, p);
        int newline = getLine(p, npc);
        // a new function, a jump backwards (a loop) or a new line
        if (npc == 0 || pc <= oldpc || newline != getLine(p, pcRel(oldpc, p)))
            callHook(L, LUA_HOOKLINE, newline);
    }
}

inline bool tonumberInPlace(TValue* o) {
    return ttisnumber(o) || toNumber(o, o) != nullptr;
}

}  // namespace

const TValue* toNumber(const TValue* obj, TValue* n) {
    lua_Number num;
    if (ttisnumber(obj)) return obj;
    if (ttisstring(obj) && str2number(svalue(obj), &num)) {
        setnvalue(n, num);
        return n;
    }
    return nullptr;
}

bool toString(lua_State* L, TValue* obj) {
    if (!ttisnumber(obj)) return false;
    char s[LUAI_MAXNUMBER2STR];
    int l = number2str(s, nvalue(obj));
    setsvalue(obj, newLString(L, s, static_cast<size_t>(l)));
    return true;
}

void getTable(lua_State* L, const TValue* t, TValue* key, TValue* val) {
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (ttistable(t)) {
            Table* h = hvalue(t);
            const TValue* res = tableGet(h, key);
            if (!ttisnil(res) || (tm = fastTM(L, h->metatable, TM_INDEX)) == nullptr) {
                setobj(val, res);
                return;
            }
        } else if (ttisnil(tm = getTMbyObj(L, t, TM_INDEX))) {
            typeError(L, t, "index");
        }
        if (ttisfunction(tm)) {
            callTMres(L, val, tm, t, key);
            return;
        }
        t = tm;  // repeat with the metamethod
    }
    runError(L, "loop in gettable");
}

void setTable(lua_State* L, const TValue* t, TValue* key, TValue* val) {
    TValue temp;
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (ttistable(t)) {
            Table* h = hvalue(t);
            TValue* oldval = tableSet(L, h, key);
            if (!ttisnil(oldval) || (tm = fastTM(L, h->metatable, TM_NEWINDEX)) == nullptr) {
                setobj(oldval, val);
                h->flags = 0;
                barriert(L, h, val);
                return;
            }
        } else if (ttisnil(tm = getTMbyObj(L, t, TM_NEWINDEX))) {
            typeError(L, t, "index");
        }
        if (ttisfunction(tm)) {
            callTM(L, tm, t, key, val);
            return;
        }
        setobj(&temp, tm);  // the metamethod may live in a table that the call changes
        t = &temp;
    }
    runError(L, "loop in settable");
}

bool lessThan(lua_State* L, const TValue* l, const TValue* r) {
    if (ttype(l) != ttype(r)) orderError(L, l, r);
    if (ttisnumber(l)) return nvalue(l) < nvalue(r);
    if (ttisstring(l)) return strCompare(rawtsvalue(l), rawtsvalue(r)) < 0;
    int res = callOrderTM(L, l, r, TM_LT);
    if (res != -1) return res != 0;
    orderError(L, l, r);
}

bool equalVal(lua_State* L, const TValue* t1, const TValue* t2) {
    if (rawEqualObj(t1, t2)) return true;
    // only tables and userdata that are not the same object consult __eq
    const TValue* tm;
    switch (ttype(t1)) {
        case LUA_TUSERDATA:
            tm = getCompTM(L, rawuvalue(t1)->metatable, rawuvalue(t2)->metatable, TM_EQ);
            break;
        case LUA_TTABLE:
            tm = getCompTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
            break;
        default:
            return false;
    }
    if (tm == nullptr) return false;
    callTMres(L, L->top, tm, t1, t2);
    return !l_isfalse(L->top);
}

namespace {

// Texts of the number operands of one concatenation round, written without interning them.
struct NumberTexts {
    static constexpr int kMax = 8;  // further numbers are converted to strings in place
    char text[kMax][LUAI_MAXNUMBER2STR];
    int len[kMax];
    int count = 0;
};

// Length of operand o as text; a number's text goes to nt (or o becomes a string). False when o
// is neither a string nor a number.
bool operandLength(lua_State* L, TValue* o, NumberTexts* nt, size_t* l) {
    if (ttisstring(o)) {
        *l = rawtsvalue(o)->len;
        return true;
    }
    if (!ttisnumber(o)) return false;
    if (nt->count < NumberTexts::kMax) {
        int i = nt->count++;
        nt->len[i] = number2str(nt->text[i], nvalue(o));
        *l = static_cast<size_t>(nt->len[i]);
        return true;
    }
    (void)toString(L, o);
    *l = rawtsvalue(o)->len;
    return true;
}

// Copies the n operands below top into out, lowest first. Numbers still unconverted take their
// texts from nt, which were made from the top down.
void copyOperands(TValue* top, int n, NumberTexts* nt, char* out) {
    int k = nt->count;
    for (int i = n; i > 0; i--) {
        const TValue* o = top - i;
        if (ttisstring(o)) {
            size_t l = rawtsvalue(o)->len;
            memcpy(out, svalue(o), l);
            out += l;
        } else {
            k--;
            memcpy(out, nt->text[k], static_cast<size_t>(nt->len[k]));
            out += nt->len[k];
        }
    }
}

// Results up to this length are put together on the C stack and then interned, so that a result
// that already exists costs no allocation.
constexpr size_t kShortConcat = 120;

// Copies l bytes without a call for up to 16 bytes (two moves of a power-of-two size that may
// overlap): the operands of short concatenations are mostly a few bytes.
template <class Word>
inline void copyEnds(char* out, const char* src, size_t l) {
    Word a, b;
    memcpy(&a, src, sizeof a);
    memcpy(&b, src + l - sizeof b, sizeof b);
    memcpy(out, &a, sizeof a);
    memcpy(out + l - sizeof b, &b, sizeof b);
}
inline void copyShort(char* out, const char* src, size_t l) {
    if (l >= 8 && l <= 16) {
        copyEnds<uint64_t>(out, src, l);
    } else if (l >= 4 && l < 8) {
        copyEnds<uint32_t>(out, src, l);
    } else if (l > 0 && l < 4) {
        out[0] = src[0];
        out[l / 2] = src[l / 2];
        out[l - 1] = src[l - 1];
    } else if (l > 16) {
        memcpy(out, src, l);
    }
}

// Joins the total operands below top when all are strings or numbers and the result has at most
// kShortConcat bytes: their texts go straight into one buffer, lowest first, and the result is
// interned from there. False (nothing changed but the buffer) when the gathering path must run.
bool concatShort(lua_State* L, TValue* top, int total, const Table* keyOf) {
    char buffer[kShortConcat + LUAI_MAXNUMBER2STR];  // a number's text may start up to the limit
    size_t tl = 0;
    for (const TValue* o = top - total; o < top; o++) {
        if (ttisstring(o)) {
            size_t l = rawtsvalue(o)->len;
            if (l > kShortConcat - tl) return false;
            copyShort(buffer + tl, svalue(o), l);
            tl += l;
        } else if (ttisnumber(o)) {
            tl += static_cast<size_t>(number2str(buffer + tl, nvalue(o)));
            if (tl > kShortConcat) return false;
        } else {
            return false;
        }
    }
    lu_int32 h = stringHash(buffer, tl);
    if (keyOf != nullptr) prefetchStrNode(keyOf, h);
    setsvalue(top - total, newHashedLString(L, buffer, tl, h));
    return true;
}

}  // namespace

void concat(lua_State* L, int total, int last, const Table* keyOf) {
    do {
        TValue* top = L->base + last + 1;
        int n = 2;  // operands joined in this round
        if (concatShort(L, top, total, keyOf)) {  // the common case: short, and no metamethods
            n = total;
        } else if (!(ttisstring(top - 2) || ttisnumber(top - 2)) || !(ttisstring(top - 1) || ttisnumber(top - 1))) {
            if (!callBinTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) concatError(L, top - 2, top - 1);
            keyOf = nullptr;  // the metamethod may have dropped the table
        } else if (ttisstring(top - 1) && rawtsvalue(top - 1)->len == 0) {  // second operand empty
            (void)tostringInPlace(L, top - 2);
        } else {
            // gather as many string or number operands as possible
            NumberTexts nt;
            size_t tl = 0;
            for (n = 0; n < total; n++) {
                size_t l;
                if (!operandLength(L, top - n - 1, &nt, &l)) break;
                if (l >= kMaxSizeT - tl) runError(L, "string length overflow");
                tl += l;
            }
            if (tl <= kShortConcat) {
                char buffer[kShortConcat];
                copyOperands(top, n, &nt, buffer);
                setsvalue(top - n, newLString(L, buffer, tl));
            } else {
                StringBuilder sb;
                copyOperands(top, n, &nt, sb.open(L, tl));  // the result's own block: one copy
                setsvalue(top - n, sb.finish());
            }
        }
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}

namespace {

// Makes in place the frame of a call of a script function with fixed parameters when no call hook
// is set and the stack and the call records have room, as preCall would; false leaves the call
// to preCall.
inline bool enterScriptCall(lua_State* L, TValue* func, int nresults) {
    if (!ttisfunction(func) || clvalue(func)->isC || (L->hookmask & LUA_MASKCALL) || L->ci == L->end_ci)
        return false;
    Proto* p = static_cast<LClosure*>(clvalue(func))->p;
    if (p->is_vararg || L->stack_last - L->top <= p->maxstacksize) return false;
    L->ci->savedpc = L->savedpc;
    TValue* base = func + 1;
    if (L->top > base + p->numparams) L->top = base + p->numparams;
    openScriptFrame(L, ++L->ci, func, base, p, nresults);
    return true;
}

// The table that instruction next indexes with register a as its key, or null.
inline const Table* concatKeyOf(const TValue* base, int a, Instruction next) {
    const TValue* t;
    switch (GET_OPCODE(next)) {
        case OP_GETTABLE:
            if (GETARG_C(next) != a) return nullptr;
            t = base + GETARG_B(next);
            break;
        case OP_SETTABLE:
            if (GETARG_B(next) != a) return nullptr;
            t = base + GETARG_A(next);
            break;
        default:
            return nullptr;
    }
    return ttistable(t) ? hvalue(t) : nullptr;
}

// t[key] without metamethods when t is a table and the key a string or an array index: the value
// found, or nil when the table has no metatable to ask; null when the full indexing must run.
inline const TValue* rawGetFast(const TValue* t, const TValue* key) {
    if (!ttistable(t)) return nullptr;
    Table* h = hvalue(t);
    const TValue* res;
    if (ttisstring(key)) {
        res = tableGetStr(h, rawtsvalue(key));
    } else if (ttisnumber(key)) {
        res = arraySlot(h, nvalue(key));
        if (res == nullptr) return nullptr;
    } else {
        return nullptr;
    }
    return !ttisnil(res) || h->metatable == nullptr ? res : nullptr;
}

// t[key] = val without metamethods when the slot already holds a value (or is an array slot of a
// table without metatable); false when the full assignment must run.
inline bool rawSetFast(lua_State* L, const TValue* t, const TValue* key, const TValue* val) {
    if (!ttistable(t)) return false;
    Table* h = hvalue(t);
    TValue* slot;
    if (ttisstring(key)) {
        slot = const_cast<TValue*>(tableGetStr(h, rawtsvalue(key)));
        if (ttisnil(slot)) return false;
    } else if (ttisnumber(key)) {
        slot = arraySlot(h, nvalue(key));
        if (slot == nullptr || (ttisnil(slot) && h->metatable != nullptr)) return false;
    } else {
        return false;
    }
    setobj(slot, val);
    h->flags = 0;
    barriert(L, h, val);
    return true;
}

// One step of a generic for whose iterator (register a) is the base library's next over a table
// (register a + 1): the step is what the call would do, results in a + 3 on, and no hook can see the
// call missing. False leaves the call to run, as it must for a key that the table does not hold
// (the error is raised inside next).
inline bool nextInPlace(lua_State* L, TValue* ra, int nresults) {
    if (!ttisfunction(ra) || !clvalue(ra)->isC || static_cast<CClosure*>(clvalue(ra))->f != baseNext ||
        !ttistable(ra + 1) || (L->hookmask & (LUA_MASKCALL | LUA_MASKRET)))
        return false;
    TValue* cb = ra + 3;
    setobj(cb, ra + 2);  // the control variable is the key to start from
    int more = tableNextOrInvalid(hvalue(ra + 1), cb);  // writes the key and value in cb, cb + 1
    if (more < 0) return false;
    if (more == 0) setnilvalue(cb);
    for (int r = 2; r < nresults; r++) setnilvalue(cb + r);
    return true;
}

// t[key] = val for a string key when t is a table without metatable, so that no __newindex can
// apply: what the full assignment does, without its general lookups. False when it must run.
inline bool setStrFast(lua_State* L, const TValue* t, const TValue* key, const TValue* val) {
    if (!ttistable(t) || !ttisstring(key) || hvalue(t)->metatable != nullptr) return false;
    Table* h = hvalue(t);
    setobj(tableSetStr(L, h, rawtsvalue(key)), val);
    barriert(L, h, val);
    return true;
}

}  // namespace

void execute(lua_State* L, int nexeccalls) {
    LClosure* cl;
    TValue* base;
    TValue* k;
    const Instruction* pc;
reentry:
    pc = L->savedpc;
    cl = static_cast<LClosure*>(clvalue(L->ci->func));
    base = L->base;
    k = cl->p->k;
    for (;;) {
        const Instruction i = *pc++;
        if ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) &&
            (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE))) {
            traceExec(L, pc);
            if (L->status == LUA_YIELD) {  // the hook yielded: run this instruction again on resume
                L->savedpc = pc - 1;
                return;
            }
            base = L->base;
        }
        TValue* ra = base + GETARG_A(i);
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define RKB(i) (ISK(GETARG_B(i)) ? k + INDEXK(GETARG_B(i)) : base + GETARG_B(i))
#define RKC(i) (ISK(GETARG_C(i)) ? k + INDEXK(GETARG_C(i)) : base + GETARG_C(i))
#define KBx(i) (k + GETARG_Bx(i))
#define Protect(x)       \
    {                    \
        L->savedpc = pc; \
        { x; }           \
        base = L->base;  \
    }
#define ARITH(op, ev)                                    \
    {                                                    \
        TValue* rb = RKB(i);                             \
        TValue* rc = RKC(i);                             \
        if (ttisnumber(rb) && ttisnumber(rc)) {          \
            lua_Number nb = nvalue(rb), nc = nvalue(rc); \
            setnvalue(ra, op);                           \
        } else                                           \
            Protect(arith(L, ra, rb, rc, ev));           \
        continue;                                        \
    }
        switch (GET_OPCODE(i)) {
            case OP_MOVE:
                setobj(ra, RB(i));
                continue;
            case OP_LOADK:
                setobj(ra, KBx(i));
                continue;
            case OP_LOADBOOL:
                setbvalue(ra, GETARG_B(i));
                if (GETARG_C(i)) pc++;  // skip the next instruction
                continue;
            case OP_LOADNIL: {
                TValue* rb = RB(i);
                do {
                    setnilvalue(rb--);
                } while (rb >= ra);
                continue;
            }
            case OP_GETUPVAL:
                setobj(ra, cl->upvals[GETARG_B(i)]->v);
                continue;
            case OP_GETGLOBAL: {
                TValue g;
                sethvalue(&g, cl->env);
                if (const TValue* v = rawGetFast(&g, KBx(i))) {
                    setobj(ra, v);
                    continue;
                }
                Protect(getTable(L, &g, KBx(i), ra));
                continue;
            }
            case OP_GETTABLE: {
                TValue* rc = RKC(i);
                if (const TValue* v = rawGetFast(RB(i), rc)) {
                    setobj(ra, v);
                    continue;
                }
                Protect(getTable(L, RB(i), rc, ra));
                continue;
            }
            case OP_SETGLOBAL: {
                TValue g;
                sethvalue(&g, cl->env);
                if (rawSetFast(L, &g, KBx(i), ra)) continue;
                Protect(setTable(L, &g, KBx(i), ra));
                continue;
            }
            case OP_SETUPVAL: {
                UpVal* uv = cl->upvals[GETARG_B(i)];
                setobj(uv->v, ra);
                barrier(L, uv, ra);
                continue;
            }
            case OP_SETTABLE: {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                if (rawSetFast(L, ra, rb, rc)) continue;
                Protect(if (!setStrFast(L, ra, rb, rc)) setTable(L, ra, rb, rc));
                continue;
            }
            case OP_NEWTABLE: {
                int b = GETARG_B(i);
                int c = GETARG_C(i);
                Protect(Table* t = newTable(L, fb2int(b), fb2int(c)); sethvalue(base + GETARG_A(i), t);
                        checkGC(L));
                continue;
            }
            case OP_SELF: {
                TValue* rb = RB(i);
                TValue* rc = RKC(i);
                setobj(ra + 1, rb);
                if (const TValue* v = rawGetFast(rb, rc)) {
                    setobj(ra, v);
                    continue;
                }
                Protect(getTable(L, rb, rc, ra));
                continue;
            }
            case OP_ADD:
                ARITH(nb + nc, TM_ADD)
            case OP_SUB:
                ARITH(nb - nc, TM_SUB)
            case OP_MUL:
                ARITH(nb * nc, TM_MUL)
            case OP_DIV:
                ARITH(nb / nc, TM_DIV)
            case OP_MOD:
                ARITH(nb - floor(nb / nc) * nc, TM_MOD)
            case OP_POW:
                ARITH(pow(nb, nc), TM_POW)
            case OP_UNM: {
                TValue* rb = RB(i);
                if (ttisnumber(rb)) {
                    setnvalue(ra, -nvalue(rb));
                } else {
                    Protect(arith(L, ra, rb, rb, TM_UNM));
                }
                continue;
            }
            case OP_NOT: {
                int res = l_isfalse(RB(i));
                setbvalue(ra, res);
                continue;
            }
            case OP_LEN: {
                const TValue* rb = RB(i);
                switch (ttype(rb)) {
                    case LUA_TTABLE:
                        setnvalue(ra, static_cast<lua_Number>(tableLength(hvalue(rb))));
                        break;
                    case LUA_TSTRING:
                        setnvalue(ra, static_cast<lua_Number>(rawtsvalue(rb)->len));
                        break;
                    default:
                        Protect(if (!callBinTM(L, rb, nilObject(), ra, TM_LEN))
                                    typeError(L, rb, "get length of"));
                }
                continue;
            }
            case OP_CONCAT: {
                int b = GETARG_B(i);
                int c = GETARG_C(i);
                Protect(concat(L, c - b + 1, c, concatKeyOf(base, GETARG_A(i), *pc)); checkGC(L));
                setobj(base + GETARG_A(i), base + b);
                continue;
            }
            case OP_JMP:
                pc += GETARG_sBx(i);
                continue;
            case OP_EQ: {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                Protect(if (equalObj(L, rb, rc) == (GETARG_A(i) != 0)) pc += GETARG_sBx(*pc));
                pc++;
                continue;
            }
            case OP_LT: {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                if (ttisnumber(rb) && ttisnumber(rc)) {  // numbers compare without a call
                    if ((nvalue(rb) < nvalue(rc)) == (GETARG_A(i) != 0)) pc += GETARG_sBx(*pc);
                } else {
                    Protect(if (lessThan(L, rb, rc) == (GETARG_A(i) != 0)) pc += GETARG_sBx(*pc));
                }
                pc++;
                continue;
            }
            case OP_LE: {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                if (ttisnumber(rb) && ttisnumber(rc)) {
                    if ((nvalue(rb) <= nvalue(rc)) == (GETARG_A(i) != 0)) pc += GETARG_sBx(*pc);
                } else {
                    Protect(if (lessEqual(L, rb, rc) == (GETARG_A(i) != 0)) pc += GETARG_sBx(*pc));
                }
                pc++;
                continue;
            }
            case OP_TEST:
                if (static_cast<int>(l_isfalse(ra)) != GETARG_C(i)) pc += GETARG_sBx(*pc);
                pc++;
                continue;
            case OP_TESTSET: {
                TValue* rb = RB(i);
                if (static_cast<int>(l_isfalse(rb)) != GETARG_C(i)) {
                    setobj(ra, rb);
                    pc += GETARG_sBx(*pc);
                }
                pc++;
                continue;
            }
            case OP_CALL: {
                int b = GETARG_B(i);
                int nresults = GETARG_C(i) - 1;
                if (b != 0) L->top = ra + b;  // else the previous instruction set the top
                L->savedpc = pc;
                if (enterScriptCall(L, ra, nresults)) {
                    nexeccalls++;
                    goto reentry;
                }
                switch (preCall(L, ra, nresults)) {
                    case PCRLUA:
                        nexeccalls++;
                        goto reentry;  // run the new script function
                    case PCRC:
                        if (nresults >= 0) L->top = L->ci->top;
                        base = L->base;
                        continue;
                    default:
                        return;  // yielded
                }
            }
            case OP_TAILCALL: {
                int b = GETARG_B(i);
                if (b != 0) L->top = ra + b;
                L->savedpc = pc;
                switch (preCall(L, ra, LUA_MULTRET)) {
                    case PCRLUA: {
                        // the callee replaces the current frame
                        CallInfo* ci = L->ci - 1;
                        TValue* func = ci->func;
                        TValue* pfunc = (ci + 1)->func;
                        if (L->openupval) closeUpvals(L, ci->base);
                        L->base = ci->base = ci->func + ((ci + 1)->base - pfunc);
                        int aux;
                        for (aux = 0; pfunc + aux < L->top; aux++) setobj(func + aux, pfunc + aux);
                        ci->top = L->top = func + aux;
                        ci->savedpc = L->savedpc;
                        ci->tailcalls++;
                        L->ci--;
                        goto reentry;
                    }
                    case PCRC:
                        base = L->base;
                        continue;
                    default:
                        return;
                }
            }
            case OP_RETURN: {
                int b = GETARG_B(i);
                if (b != 0) L->top = ra + b - 1;
                if (L->openupval && static_cast<UpVal*>(L->openupval)->v >= base) closeUpvals(L, base);
                L->savedpc = pc;
                b = postCall(L, ra);
                if (--nexeccalls == 0) return;
                if (b) L->top = L->ci->top;
                goto reentry;
            }
            case OP_FORLOOP: {
                lua_Number step = nvalue(ra + 2);
                lua_Number idx = nvalue(ra) + step;
                lua_Number limit = nvalue(ra + 1);
                if ((step > 0) ? idx <= limit : limit <= idx) {
                    pc += GETARG_sBx(i);
                    setnvalue(ra, idx);
                    setnvalue(ra + 3, idx);
                }
                continue;
            }
            case OP_FORPREP: {
                L->savedpc = pc;
                if (!tonumberInPlace(ra))
                    runError(L, "'for' initial value must be a number");
                else if (!tonumberInPlace(ra + 1))
                    runError(L, "'for' limit must be a number");
                else if (!tonumberInPlace(ra + 2))
                    runError(L, "'for' step must be a number");
                setnvalue(ra, nvalue(ra) - nvalue(ra + 2));
                pc += GETARG_sBx(i);
                continue;
            }
            case OP_TFORLOOP: {
                TValue* cb = ra + 3;  // call base
                if (nextInPlace(L, ra, GETARG_C(i))) {
                    if (!ttisnil(cb)) {  // continue the loop
                        setobj(cb - 1, cb);
                        pc += GETARG_sBx(*pc);
                    }
                    pc++;
                    continue;
                }
                setobj(cb + 2, ra + 2);
                setobj(cb + 1, ra + 1);
                setobj(cb, ra);
                L->top = cb + 3;
                Protect(call(L, cb, GETARG_C(i)));
                L->top = L->ci->top;
                cb = base + GETARG_A(i) + 3;
                if (!ttisnil(cb)) {  // continue the loop
                    setobj(cb - 1, cb);
                    pc += GETARG_sBx(*pc);
                }
                pc++;
                continue;
            }
            case OP_SETLIST: {
                int n = GETARG_B(i);
                long long c = GETARG_C(i);
                if (n == 0) {
                    n = static_cast<int>(L->top - ra) - 1;
                    L->top = L->ci->top;
                }
                if (c == 0) c = static_cast<long long>(*pc++);
                if (!ttistable(ra)) continue;
                Table* h = hvalue(ra);
                long long last64 = (c - 1) * LFIELDS_PER_FLUSH + n;
                if (last64 > kMaxInt) Protect(runError(L, "table overflow"));
                int last = static_cast<int>(last64);
                if (last > h->sizearray) Protect(tableResizeArray(L, h, last));
                ra = base + GETARG_A(i);
                for (; n > 0; n--) {
                    TValue* val = ra + n;
                    Protect(setobj(tableSetInt(L, h, last--), val));
                    barriert(L, h, val);
                }
                continue;
            }
            case OP_CLOSE:
                closeUpvals(L, ra);
                continue;
            case OP_CLOSURE: {
                Proto* p = cl->p->p[GETARG_Bx(i)];
                int nup = p->nups;
                L->savedpc = pc;
                auto* ncl = static_cast<LClosure*>(newLClosure(L, nup, cl->env));
                ncl->p = p;
                for (int j = 0; j < nup; j++, pc++) {
                    if (GET_OPCODE(*pc) == OP_GETUPVAL) {
                        ncl->upvals[j] = cl->upvals[GETARG_B(*pc)];
                    } else {
                        ncl->upvals[j] = findUpval(L, base + GETARG_B(*pc));
                    }
                }
                setclvalue(ra, ncl);
                Protect(checkGC(L));
                continue;
            }
            case OP_VARARG: {
                int b = GETARG_B(i) - 1;
                CallInfo* ci = L->ci;
                int n = static_cast<int>(ci->base - ci->func) - cl->p->numparams - 1;
                if (b == LUA_MULTRET) {
                    Protect(checkStack(L, n));
                    ra = base + GETARG_A(i);
                    b = n;
                    L->top = ra + n;
                }
                for (int j = 0; j < b; j++) {
                    if (j < n) {
                        setobj(ra + j, L->ci->base - n + j);
                    } else {
                        setnilvalue(ra + j);
                    }
                }
                continue;
            }
            default:
                continue;  // numbers without an opcode do nothing
        }
#undef RB
#undef RC
#undef RKB
#undef RKC
#undef KBx
#undef Protect
#undef ARITH
    }
}

}  // namespace script
