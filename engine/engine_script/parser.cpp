// Recursive-descent parser of source chunks; drives the code generator directly, without a
// syntax tree.
#include "engine_script/parser.h"

#include <limits.h>
#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/closure.h"
#include "engine_script/codegen.h"
#include "engine_script/compiler.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

struct BlockCnt {
    BlockCnt* previous;
    int breaklist;    // jumps out of the loop
    lu_byte nactvar;  // active locals outside the block
    lu_byte upval;    // a local of the block is captured
    lu_byte isbreakable;
};

namespace {

void chunk(LexState* ls);
void expr(LexState* ls, ExpDesc* v);

LocVar& getLocVar(FuncState* fs, int i) {
    return fs->f->locvars[fs->actvar[i]];
}

[[noreturn]] void errorExpected(LexState* ls, int token) {
    syntaxError(ls, pushFString(ls->L, "'%s' expected", token2str(ls, token)));
}

[[noreturn]] void errorLimit(FuncState* fs, int limit, const char* what) {
    const char* msg =
        (fs->f->linedefined == 0)
            ? pushFString(fs->L, "main function has more than %d %s", limit, what)
            : pushFString(fs->L, "function at line %d has more than %d %s", fs->f->linedefined, limit, what);
    lexError(fs->ls, msg, 0);
}

void checkLimit(FuncState* fs, int v, int l, const char* what) {
    if (v > l) errorLimit(fs, l, what);
}

bool testNext(LexState* ls, int c) {
    if (ls->t.token != c) return false;
    nextToken(ls);
    return true;
}

void check(LexState* ls, int c) {
    if (ls->t.token != c) errorExpected(ls, c);
}

void checkNext(LexState* ls, int c) {
    check(ls, c);
    nextToken(ls);
}

void checkCondition(LexState* ls, bool c, const char* msg) {
    if (!c) syntaxError(ls, msg);
}

// Closing token what of who opened at line where.
void checkMatch(LexState* ls, int what, int who, int where) {
    if (testNext(ls, what)) return;
    if (where == ls->linenumber) errorExpected(ls, what);
    syntaxError(ls, pushFString(ls->L, "'%s' expected (to close '%s' at line %d)", token2str(ls, what),
                                token2str(ls, who), where));
}

TString* strCheckName(LexState* ls) {
    check(ls, TK_NAME);
    TString* ts = ls->t.seminfo.ts;
    nextToken(ls);
    return ts;
}

void initExp(ExpDesc* e, ExpKind k, int i) {
    e->f = e->t = NO_JUMP;
    e->k = k;
    e->u.s.info = i;
}

void codeString(LexState* ls, ExpDesc* e, TString* s) {
    initExp(e, VK, stringK(ls->fs, s));
}

void checkName(LexState* ls, ExpDesc* e) {
    codeString(ls, e, strCheckName(ls));
}

int registerLocalVar(LexState* ls, TString* varname) {
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    if (fs->nlocvars >= SHRT_MAX) syntaxError(ls, "too many local variables");
    int oldsize = f->sizelocvars;
    growVector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, SHRT_MAX, "too many local variables");
    while (oldsize < f->sizelocvars) f->locvars[oldsize++].varname = nullptr;
    f->locvars[fs->nlocvars].varname = varname;
    objbarrier(ls->L, f, varname);
    return fs->nlocvars++;
}

// Declares the n-th new local of a statement; it becomes active in adjustLocalVars.
void newLocalVar(LexState* ls, TString* name, int n) {
    FuncState* fs = ls->fs;
    checkLimit(fs, fs->nactvar + n + 1, LUAI_MAXVARS, "local variables");
    fs->actvar[fs->nactvar + n] = static_cast<unsigned short>(registerLocalVar(ls, name));
}

void newLocalVarLiteral(LexState* ls, const char* name, int n) {
    newLocalVar(ls, newLexString(ls, name, strlen(name)), n);
}

void adjustLocalVars(LexState* ls, int nvars) {
    FuncState* fs = ls->fs;
    fs->nactvar = static_cast<lu_byte>(fs->nactvar + nvars);
    for (; nvars; nvars--) getLocVar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

void removeVars(LexState* ls, int tolevel) {
    FuncState* fs = ls->fs;
    while (fs->nactvar > tolevel) getLocVar(fs, --fs->nactvar).endpc = fs->pc;
}

int indexUpvalue(FuncState* fs, TString* name, ExpDesc* v) {
    Proto* f = fs->f;
    for (int i = 0; i < f->nups; i++) {
        if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->u.s.info) return i;
    }
    checkLimit(fs, f->nups + 1, LUAI_MAXUPVALUES, "upvalues");
    int oldsize = f->sizeupvalues;
    growVector(fs->L, f->upvalues, f->nups, f->sizeupvalues, kMaxInt, "");
    while (oldsize < f->sizeupvalues) f->upvalues[oldsize++] = nullptr;
    f->upvalues[f->nups] = name;
    objbarrier(fs->L, f, name);
    fs->upvalues[f->nups].k = static_cast<lu_byte>(v->k);
    fs->upvalues[f->nups].info = static_cast<lu_byte>(v->u.s.info);
    return f->nups++;
}

int searchVar(FuncState* fs, TString* n) {
    for (int i = fs->nactvar - 1; i >= 0; i--) {
        if (n == getLocVar(fs, i).varname) return i;
    }
    return -1;
}

// The block that declares local level keeps captured locals.
void markUpval(FuncState* fs, int level) {
    BlockCnt* bl = fs->bl;
    while (bl && bl->nactvar > level) bl = bl->previous;
    if (bl) bl->upval = 1;
}

ExpKind singleVarAux(FuncState* fs, TString* n, ExpDesc* var, bool base) {
    if (fs == nullptr) {  // no more levels: a global
        initExp(var, VGLOBAL, NO_REG);
        return VGLOBAL;
    }
    int v = searchVar(fs, n);
    if (v >= 0) {
        initExp(var, VLOCAL, v);
        if (!base) markUpval(fs, v);  // reached from an inner function
        return VLOCAL;
    }
    if (singleVarAux(fs->prev, n, var, false) == VGLOBAL) return VGLOBAL;
    var->u.s.info = indexUpvalue(fs, n, var);
    var->k = VUPVAL;
    return VUPVAL;
}

void singleVar(LexState* ls, ExpDesc* var) {
    TString* varname = strCheckName(ls);
    FuncState* fs = ls->fs;
    if (singleVarAux(fs, varname, var, true) == VGLOBAL) var->u.s.info = stringK(fs, varname);
}

void adjustAssign(LexState* ls, int nvars, int nexps, ExpDesc* e) {
    FuncState* fs = ls->fs;
    int extra = nvars - nexps;
    if (hasMultRet(e->k)) {
        extra++;  // the open expression itself counts
        if (extra < 0) extra = 0;
        setReturns(fs, e, extra);
        if (extra > 1) reserveRegs(fs, extra - 1);
    } else {
        if (e->k != VVOID) exp2NextReg(fs, e);
        if (extra > 0) {
            int reg = fs->freereg;
            reserveRegs(fs, extra);
            codeNil(fs, reg, extra);
        }
    }
}

void enterLevel(LexState* ls) {
    if (++ls->L->nCcalls > LUAI_MAXCCALLS) lexError(ls, "chunk has too many syntax levels", 0);
}

void leaveLevel(LexState* ls) {
    ls->L->nCcalls--;
}

void enterBlock(FuncState* fs, BlockCnt* bl, bool isbreakable) {
    bl->breaklist = NO_JUMP;
    bl->isbreakable = isbreakable;
    bl->nactvar = fs->nactvar;
    bl->upval = 0;
    bl->previous = fs->bl;
    fs->bl = bl;
}

void leaveBlock(FuncState* fs) {
    BlockCnt* bl = fs->bl;
    fs->bl = bl->previous;
    removeVars(fs->ls, bl->nactvar);
    if (bl->upval) codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
    fs->freereg = fs->nactvar;
    patchToHere(fs, bl->breaklist);
}

void pushClosure(LexState* ls, FuncState* func, ExpDesc* v) {
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    if (fs->np >= MAXARG_Bx) syntaxError(ls, "constant table overflow");
    int oldsize = f->sizep;
    growVector(ls->L, f->p, fs->np, f->sizep, MAXARG_Bx, "constant table overflow");
    while (oldsize < f->sizep) f->p[oldsize++] = nullptr;
    f->p[fs->np++] = func->f;
    objbarrier(ls->L, f, func->f);
    initExp(v, VRELOCABLE, codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
    // One pseudo-instruction per upvalue tells where the closure finds it.
    for (int i = 0; i < func->f->nups; i++) {
        OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
        codeABC(fs, o, 0, func->upvalues[i].info, 0);
    }
}

void openFunc(LexState* ls, FuncState* fs) {
    lua_State* L = ls->L;
    Proto* f = newProto(L);
    fs->f = f;
    fs->prev = ls->fs;
    fs->ls = ls;
    fs->L = L;
    ls->fs = fs;
    fs->pc = 0;
    fs->lasttarget = -1;
    fs->jpc = NO_JUMP;
    fs->freereg = 0;
    fs->nk = 0;
    fs->np = 0;
    fs->nlocvars = 0;
    fs->nactvar = 0;
    fs->bl = nullptr;
    f->source = ls->source;
    f->maxstacksize = 2;  // registers 0 and 1 are always valid
    fs->h = newTable(L, 0, 0);
    // Both stay on the stack while the function compiles, so the collector keeps them.
    sethvalue(L->top, fs->h);
    incrTop(L);
    setptvalue(L->top, f);
    incrTop(L);
}

void closeFunc(LexState* ls) {
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    removeVars(ls, 0);
    codeReturn(fs, 0, 0);  // final return
    reallocVector(L, f->code, f->sizecode, fs->pc);
    f->sizecode = fs->pc;
    reallocVector(L, f->lineinfo, f->sizelineinfo, fs->pc);
    f->sizelineinfo = fs->pc;
    reallocVector(L, f->k, f->sizek, fs->nk);
    f->sizek = fs->nk;
    reallocVector(L, f->p, f->sizep, fs->np);
    f->sizep = fs->np;
    reallocVector(L, f->locvars, f->sizelocvars, fs->nlocvars);
    f->sizelocvars = fs->nlocvars;
    reallocVector(L, f->upvalues, f->sizeupvalues, f->nups);
    f->sizeupvalues = f->nups;
    ls->fs = fs->prev;
    // The current token was read while this function's lookup table anchored its string:
    // anchor it again in the enclosing function (this function is still on the stack).
    if (ls->fs && (ls->t.token == TK_NAME || ls->t.token == TK_STRING))
        newLexString(ls, ls->t.seminfo.ts->data(), ls->t.seminfo.ts->len);
    L->top -= 2;
}

// ---- Expressions -----------------------------------------------------------------------

void field(LexState* ls, ExpDesc* v) {
    // field -> ['.' | ':'] NAME
    FuncState* fs = ls->fs;
    ExpDesc key;
    exp2AnyReg(fs, v);
    nextToken(ls);  // skip the dot or colon
    checkName(ls, &key);
    codeIndexed(fs, v, &key);
}

void yIndex(LexState* ls, ExpDesc* v) {
    // index -> '[' expr ']'
    nextToken(ls);
    expr(ls, v);
    exp2Val(ls->fs, v);
    checkNext(ls, ']');
}

struct ConsControl {
    ExpDesc v;    // last list item read
    ExpDesc* t;   // table descriptor
    int nh;       // record items
    int na;       // list items
    int tostore;  // list items waiting for a flush
};

void recField(LexState* ls, ConsControl* cc) {
    // recfield -> (NAME | '[' exp ']') = exp
    FuncState* fs = ls->fs;
    int reg = fs->freereg;
    ExpDesc key, val;
    if (ls->t.token == TK_NAME) {
        checkLimit(fs, cc->nh, kMaxInt, "items in a constructor");
        checkName(ls, &key);
    } else {
        yIndex(ls, &key);
    }
    cc->nh++;
    checkNext(ls, '=');
    int rkkey = exp2RK(fs, &key);
    expr(ls, &val);
    codeABC(fs, OP_SETTABLE, cc->t->u.s.info, rkkey, exp2RK(fs, &val));
    fs->freereg = reg;  // free the key and value registers
}

void closeListField(FuncState* fs, ConsControl* cc) {
    if (cc->v.k == VVOID) return;  // no item yet
    exp2NextReg(fs, &cc->v);
    cc->v.k = VVOID;
    if (cc->tostore == LFIELDS_PER_FLUSH) {
        codeSetList(fs, cc->t->u.s.info, cc->na, cc->tostore);
        cc->tostore = 0;
    }
}

void lastListField(FuncState* fs, ConsControl* cc) {
    if (cc->tostore == 0) return;
    if (hasMultRet(cc->v.k)) {
        setMultRet(fs, &cc->v);
        codeSetList(fs, cc->t->u.s.info, cc->na, LUA_MULTRET);
        cc->na--;  // the open item's count is not known at compile time
    } else {
        if (cc->v.k != VVOID) exp2NextReg(fs, &cc->v);
        codeSetList(fs, cc->t->u.s.info, cc->na, cc->tostore);
    }
}

void listField(LexState* ls, ConsControl* cc) {
    expr(ls, &cc->v);
    checkLimit(ls->fs, cc->na, kMaxInt, "items in a constructor");
    cc->na++;
    cc->tostore++;
}

void constructor(LexState* ls, ExpDesc* t) {
    // constructor -> '{' [ field { fieldsep field } [ fieldsep ] ] '}'
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    int pc = codeABC(fs, OP_NEWTABLE, 0, 0, 0);
    ConsControl cc;
    cc.na = cc.nh = cc.tostore = 0;
    cc.t = t;
    initExp(t, VRELOCABLE, pc);
    initExp(&cc.v, VVOID, 0);
    exp2NextReg(ls->fs, t);  // the table goes to a register at once
    checkNext(ls, '{');
    do {
        if (ls->t.token == '}') break;
        closeListField(fs, &cc);
        switch (ls->t.token) {
            case TK_NAME:
                lookaheadToken(ls);
                if (ls->lookahead.token != '=')
                    listField(ls, &cc);  // an expression that starts with a name
                else
                    recField(ls, &cc);
                break;
            case '[':
                recField(ls, &cc);
                break;
            default:
                listField(ls, &cc);
                break;
        }
    } while (testNext(ls, ',') || testNext(ls, ';'));
    checkMatch(ls, '}', '{', line);
    lastListField(fs, &cc);
    SETARG_B(fs->f->code[pc], int2fb(static_cast<unsigned>(cc.na)));
    SETARG_C(fs->f->code[pc], int2fb(static_cast<unsigned>(cc.nh)));
}

void parList(LexState* ls) {
    // parlist -> [ param { ',' param } ]
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    int nparams = 0;
    f->is_vararg = 0;
    if (ls->t.token != ')') {
        do {
            switch (ls->t.token) {
                case TK_NAME:
                    newLocalVar(ls, strCheckName(ls), nparams++);
                    break;
                case TK_DOTS:
                    nextToken(ls);
                    // The hidden local "arg" holds the extra arguments unless the body uses "...".
                    newLocalVarLiteral(ls, "arg", nparams++);
                    f->is_vararg = VARARG_HASARG | VARARG_NEEDSARG | VARARG_ISVARARG;
                    break;
                default:
                    syntaxError(ls, "<name> or '...' expected");
            }
        } while (!f->is_vararg && testNext(ls, ','));
    }
    adjustLocalVars(ls, nparams);
    f->numparams = static_cast<lu_byte>(fs->nactvar - (f->is_vararg & VARARG_HASARG));
    reserveRegs(fs, fs->nactvar);
}

void body(LexState* ls, ExpDesc* e, bool needself, int line) {
    // body -> '(' parlist ')' chunk END
    FuncState newfs;
    openFunc(ls, &newfs);
    newfs.f->linedefined = line;
    checkNext(ls, '(');
    if (needself) {
        newLocalVarLiteral(ls, "self", 0);
        adjustLocalVars(ls, 1);
    }
    parList(ls);
    checkNext(ls, ')');
    chunk(ls);
    newfs.f->lastlinedefined = ls->linenumber;
    checkMatch(ls, TK_END, TK_FUNCTION, line);
    closeFunc(ls);
    pushClosure(ls, &newfs, e);
}

int expList1(LexState* ls, ExpDesc* v) {
    // explist1 -> expr { ',' expr }
    int n = 1;
    expr(ls, v);
    while (testNext(ls, ',')) {
        exp2NextReg(ls->fs, v);
        expr(ls, v);
        n++;
    }
    return n;
}

void funcArgs(LexState* ls, ExpDesc* f) {
    FuncState* fs = ls->fs;
    ExpDesc args;
    int line = ls->linenumber;
    switch (ls->t.token) {
        case '(':
            if (line != ls->lastline) syntaxError(ls, "ambiguous syntax (function call x new statement)");
            nextToken(ls);
            if (ls->t.token == ')') {
                args.k = VVOID;
            } else {
                expList1(ls, &args);
                setMultRet(fs, &args);
            }
            checkMatch(ls, ')', '(', line);
            break;
        case '{':
            constructor(ls, &args);
            break;
        case TK_STRING:
            codeString(ls, &args, ls->t.seminfo.ts);
            nextToken(ls);  // the string must be anchored before the next token is read
            break;
        default:
            syntaxError(ls, "function arguments expected");
    }
    int base = f->u.s.info;  // the function's register
    int nparams;
    if (hasMultRet(args.k)) {
        nparams = LUA_MULTRET;  // up to the top
    } else {
        if (args.k != VVOID) exp2NextReg(fs, &args);
        nparams = fs->freereg - (base + 1);
    }
    initExp(f, VCALL, codeABC(fs, OP_CALL, base, nparams + 1, 2));
    fixLine(fs, line);
    fs->freereg = base + 1;  // the call leaves one result by default
}

void prefixExp(LexState* ls, ExpDesc* v) {
    // prefixexp -> NAME | '(' expr ')'
    switch (ls->t.token) {
        case '(': {
            int line = ls->linenumber;
            nextToken(ls);
            expr(ls, v);
            checkMatch(ls, ')', '(', line);
            dischargeVars(ls->fs, v);  // closed to one value
            return;
        }
        case TK_NAME:
            singleVar(ls, v);
            return;
        default:
            syntaxError(ls, "unexpected symbol");
    }
}

void primaryExp(LexState* ls, ExpDesc* v) {
    // primaryexp -> prefixexp { '.' NAME | '[' exp ']' | ':' NAME funcargs | funcargs }
    FuncState* fs = ls->fs;
    prefixExp(ls, v);
    for (;;) {
        switch (ls->t.token) {
            case '.':
                field(ls, v);
                break;
            case '[': {
                ExpDesc key;
                exp2AnyReg(fs, v);
                yIndex(ls, &key);
                codeIndexed(fs, v, &key);
                break;
            }
            case ':': {
                ExpDesc key;
                nextToken(ls);
                checkName(ls, &key);
                codeSelf(fs, v, &key);
                funcArgs(ls, v);
                break;
            }
            case '(':
            case TK_STRING:
            case '{':
                exp2NextReg(fs, v);
                funcArgs(ls, v);
                break;
            default:
                return;
        }
    }
}

void simpleExp(LexState* ls, ExpDesc* v) {
    // simpleexp -> NUMBER | STRING | NIL | true | false | ... | constructor | FUNCTION body
    //              | primaryexp
    switch (ls->t.token) {
        case TK_NUMBER:
            initExp(v, VKNUM, 0);
            v->u.nval = ls->t.seminfo.r;
            break;
        case TK_STRING:
            codeString(ls, v, ls->t.seminfo.ts);
            break;
        case TK_NIL:
            initExp(v, VNIL, 0);
            break;
        case TK_TRUE:
            initExp(v, VTRUE, 0);
            break;
        case TK_FALSE:
            initExp(v, VFALSE, 0);
            break;
        case TK_DOTS: {
            FuncState* fs = ls->fs;
            checkCondition(ls, fs->f->is_vararg != 0, "cannot use '...' outside a vararg function");
            fs->f->is_vararg &= static_cast<lu_byte>(~VARARG_NEEDSARG);  // "arg" is not built
            initExp(v, VVARARG, codeABC(fs, OP_VARARG, 0, 1, 0));
            break;
        }
        case '{':
            constructor(ls, v);
            return;
        case TK_FUNCTION: {
            int line = ls->linenumber;
            nextToken(ls);
            body(ls, v, false, line);
            return;
        }
        default:
            primaryExp(ls, v);
            return;
    }
    nextToken(ls);
}

UnOpr getUnOpr(int op) {
    switch (op) {
        case TK_NOT:
            return OPR_NOT;
        case '-':
            return OPR_MINUS;
        case '#':
            return OPR_LEN;
        default:
            return OPR_NOUNOPR;
    }
}

BinOpr getBinOpr(int op) {
    switch (op) {
        case '+':
            return OPR_ADD;
        case '-':
            return OPR_SUB;
        case '*':
            return OPR_MUL;
        case '/':
            return OPR_DIV;
        case '%':
            return OPR_MOD;
        case '^':
            return OPR_POW;
        case TK_CONCAT:
            return OPR_CONCAT;
        case TK_NE:
            return OPR_NE;
        case TK_EQ:
            return OPR_EQ;
        case '<':
            return OPR_LT;
        case TK_LE:
            return OPR_LE;
        case '>':
            return OPR_GT;
        case TK_GE:
            return OPR_GE;
        case TK_AND:
            return OPR_AND;
        case TK_OR:
            return OPR_OR;
        default:
            return OPR_NOBINOPR;
    }
}

// Left and right priority of each binary operator, in BinOpr order.
const struct {
    lu_byte left;
    lu_byte right;
} kPriority[] = {
    {6, 6},  {6, 6}, {7, 7}, {7, 7}, {7, 7},  // + - * / %
    {10, 9}, {5, 4},                          // ^ and .. (right associative)
    {3, 3},  {3, 3},                          // ~= ==
    {3, 3},  {3, 3}, {3, 3}, {3, 3},          // < <= > >=
    {2, 2},  {1, 1},                          // and or
};

constexpr int kUnaryPriority = 8;

// subexpr -> (simpleexp | unop subexpr) { binop subexpr }, taking binary operators whose left
// priority is above limit.
BinOpr subExpr(LexState* ls, ExpDesc* v, int limit) {
    enterLevel(ls);
    UnOpr uop = getUnOpr(ls->t.token);
    if (uop != OPR_NOUNOPR) {
        nextToken(ls);
        subExpr(ls, v, kUnaryPriority);
        codePrefix(ls->fs, uop, v);
    } else {
        simpleExp(ls, v);
    }
    BinOpr op = getBinOpr(ls->t.token);
    while (op != OPR_NOBINOPR && kPriority[op].left > limit) {
        ExpDesc v2;
        nextToken(ls);
        codeInfix(ls->fs, op, v);
        BinOpr nextop = subExpr(ls, &v2, kPriority[op].right);
        codePostfix(ls->fs, op, v, &v2);
        op = nextop;
    }
    leaveLevel(ls);
    return op;  // the first operator not taken
}

void expr(LexState* ls, ExpDesc* v) {
    subExpr(ls, v, 0);
}

// ---- Statements ------------------------------------------------------------------------

bool blockFollow(int token) {
    switch (token) {
        case TK_ELSE:
        case TK_ELSEIF:
        case TK_END:
        case TK_UNTIL:
        case TK_EOS:
            return true;
        default:
            return false;
    }
}

void block(LexState* ls) {
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterBlock(fs, &bl, false);
    chunk(ls);
    leaveBlock(fs);
}

// Targets of a multiple assignment, chained from the last to the first.
struct LHSAssign {
    LHSAssign* prev;
    ExpDesc v;
};

// A local about to be assigned may be the table or key of an earlier indexed target: that
// target then uses a copy of the local's old value.
void checkConflict(LexState* ls, LHSAssign* lh, ExpDesc* v) {
    FuncState* fs = ls->fs;
    int extra = fs->freereg;
    bool conflict = false;
    for (; lh; lh = lh->prev) {
        if (lh->v.k == VINDEXED) {
            if (lh->v.u.s.info == v->u.s.info) {
                conflict = true;
                lh->v.u.s.info = extra;
            }
            if (lh->v.u.s.aux == v->u.s.info) {
                conflict = true;
                lh->v.u.s.aux = extra;
            }
        }
    }
    if (conflict) {
        codeABC(fs, OP_MOVE, fs->freereg, v->u.s.info, 0);
        reserveRegs(fs, 1);
    }
}

void assignment(LexState* ls, LHSAssign* lh, int nvars) {
    ExpDesc e;
    checkCondition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
    if (testNext(ls, ',')) {  // assignment -> ',' primaryexp assignment
        LHSAssign nv;
        nv.prev = lh;
        primaryExp(ls, &nv.v);
        if (nv.v.k == VLOCAL) checkConflict(ls, lh, &nv.v);
        checkLimit(ls->fs, nvars, LUAI_MAXCCALLS - ls->L->nCcalls, "variables in assignment");
        assignment(ls, &nv, nvars + 1);
    } else {  // assignment -> '=' explist1
        checkNext(ls, '=');
        int nexps = expList1(ls, &e);
        if (nexps != nvars) {
            adjustAssign(ls, nvars, nexps, &e);
            if (nexps > nvars) ls->fs->freereg -= nexps - nvars;  // extra values are dropped
        } else {
            setOneRet(ls->fs, &e);
            storeVar(ls->fs, &lh->v, &e);
            return;  // the other targets take their values from the registers
        }
    }
    initExp(&e, VNONRELOC, ls->fs->freereg - 1);  // default assignment
    storeVar(ls->fs, &lh->v, &e);
}

int cond(LexState* ls) {
    // cond -> exp
    ExpDesc v;
    expr(ls, &v);
    if (v.k == VNIL) v.k = VFALSE;  // falses are all equal here
    goIfTrue(ls->fs, &v);
    return v.f;
}

void breakStat(LexState* ls) {
    FuncState* fs = ls->fs;
    BlockCnt* bl = fs->bl;
    bool upval = false;
    while (bl && !bl->isbreakable) {
        upval |= bl->upval != 0;
        bl = bl->previous;
    }
    if (!bl) syntaxError(ls, "no loop to break");
    if (upval) codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
    concatJumps(fs, &bl->breaklist, codeJump(fs));
}

void whileStat(LexState* ls, int line) {
    // whilestat -> WHILE cond DO block END
    FuncState* fs = ls->fs;
    BlockCnt bl;
    nextToken(ls);
    int whileinit = getLabel(fs);
    int condexit = cond(ls);
    enterBlock(fs, &bl, true);
    checkNext(ls, TK_DO);
    block(ls);
    patchList(fs, codeJump(fs), whileinit);
    checkMatch(ls, TK_END, TK_WHILE, line);
    leaveBlock(fs);
    patchToHere(fs, condexit);  // false conditions finish the loop
}

void repeatStat(LexState* ls, int line) {
    // repeatstat -> REPEAT block UNTIL cond
    FuncState* fs = ls->fs;
    int repeatinit = getLabel(fs);
    BlockCnt bl1, bl2;
    enterBlock(fs, &bl1, true);   // loop block
    enterBlock(fs, &bl2, false);  // scope block: the condition sees the body's locals
    nextToken(ls);
    chunk(ls);
    checkMatch(ls, TK_UNTIL, TK_REPEAT, line);
    int condexit = cond(ls);
    if (!bl2.upval) {
        leaveBlock(fs);
        patchList(ls->fs, condexit, repeatinit);  // false: back to the start
    } else {
        // Captured locals must be closed on every way out: leave on true, close the scope
        // and jump back.
        breakStat(ls);
        patchToHere(ls->fs, condexit);
        leaveBlock(fs);
        patchList(ls->fs, codeJump(fs), repeatinit);
    }
    leaveBlock(fs);
}

int exp1(LexState* ls) {
    ExpDesc e;
    expr(ls, &e);
    int k = e.k;
    exp2NextReg(ls->fs, &e);
    return k;
}

void forBody(LexState* ls, int base, int line, int nvars, bool isnum) {
    // forbody -> DO block
    FuncState* fs = ls->fs;
    BlockCnt bl;
    adjustLocalVars(ls, 3);  // control variables
    checkNext(ls, TK_DO);
    int prep = isnum ? codeAsBx(fs, OP_FORPREP, base, NO_JUMP) : codeJump(fs);
    enterBlock(fs, &bl, false);  // scope of the declared variables
    adjustLocalVars(ls, nvars);
    reserveRegs(fs, nvars);
    block(ls);
    leaveBlock(fs);
    patchToHere(fs, prep);
    int endfor = isnum ? codeAsBx(fs, OP_FORLOOP, base, NO_JUMP) : codeABC(fs, OP_TFORLOOP, base, 0, nvars);
    fixLine(fs, line);  // the line of 'for', or of the list whose generator the loop calls
    patchList(fs, isnum ? endfor : codeJump(fs), prep + 1);
}

void forNum(LexState* ls, TString* varname, int line) {
    // fornum -> NAME = exp1,exp1[,exp1] forbody
    FuncState* fs = ls->fs;
    int base = fs->freereg;
    newLocalVarLiteral(ls, "(for index)", 0);
    newLocalVarLiteral(ls, "(for limit)", 1);
    newLocalVarLiteral(ls, "(for step)", 2);
    newLocalVar(ls, varname, 3);
    checkNext(ls, '=');
    exp1(ls);  // initial value
    checkNext(ls, ',');
    exp1(ls);  // limit
    if (testNext(ls, ',')) {
        exp1(ls);  // step
    } else {
        codeABx(fs, OP_LOADK, fs->freereg, numberK(fs, 1));  // default step
        reserveRegs(fs, 1);
    }
    forBody(ls, base, line, 1, true);
}

void forList(LexState* ls, TString* indexname) {
    // forlist -> NAME {,NAME} IN explist1 forbody
    FuncState* fs = ls->fs;
    ExpDesc e;
    int nvars = 0;
    int base = fs->freereg;
    newLocalVarLiteral(ls, "(for generator)", nvars++);
    newLocalVarLiteral(ls, "(for state)", nvars++);
    newLocalVarLiteral(ls, "(for control)", nvars++);
    newLocalVar(ls, indexname, nvars++);
    while (testNext(ls, ',')) newLocalVar(ls, strCheckName(ls), nvars++);
    checkNext(ls, TK_IN);
    int line = ls->linenumber;  // the call of the generator takes the line where the list starts
    adjustAssign(ls, 3, expList1(ls, &e), &e);
    checkStackSize(fs, 3);  // room for the call of the generator
    forBody(ls, base, line, nvars - 3, false);
}

void forStat(LexState* ls, int line) {
    // forstat -> FOR (fornum | forlist) END
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterBlock(fs, &bl, true);  // loop block of the control variables
    nextToken(ls);
    TString* varname = strCheckName(ls);
    switch (ls->t.token) {
        case '=':
            forNum(ls, varname, line);
            break;
        case ',':
        case TK_IN:
            forList(ls, varname);
            break;
        default:
            syntaxError(ls, "'=' or 'in' expected");
    }
    checkMatch(ls, TK_END, TK_FOR, line);
    leaveBlock(fs);
}

int testThenBlock(LexState* ls) {
    // test_then_block -> [IF | ELSEIF] cond THEN block
    nextToken(ls);
    int condexit = cond(ls);
    checkNext(ls, TK_THEN);
    block(ls);
    return condexit;
}

void ifStat(LexState* ls, int line) {
    // ifstat -> IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END
    FuncState* fs = ls->fs;
    int escapelist = NO_JUMP;
    int flist = testThenBlock(ls);
    while (ls->t.token == TK_ELSEIF) {
        concatJumps(fs, &escapelist, codeJump(fs));
        patchToHere(fs, flist);
        flist = testThenBlock(ls);
    }
    if (ls->t.token == TK_ELSE) {
        concatJumps(fs, &escapelist, codeJump(fs));
        patchToHere(fs, flist);
        nextToken(ls);
        block(ls);
    } else {
        concatJumps(fs, &escapelist, flist);
    }
    patchToHere(fs, escapelist);
    checkMatch(ls, TK_END, TK_IF, line);
}

void localFunc(LexState* ls, int line) {
    FuncState* fs = ls->fs;
    ExpDesc v, b;
    newLocalVar(ls, strCheckName(ls), 0);
    initExp(&v, VLOCAL, fs->freereg);
    reserveRegs(fs, 1);
    adjustLocalVars(ls, 1);  // active in its own body: recursion works
    body(ls, &b, false, line);
    storeVar(fs, &v, &b);
    // the debug information sees the variable only once the closure is made
    getLocVar(fs, fs->nactvar - 1).startpc = fs->pc;
}

void localStat(LexState* ls) {
    // stat -> LOCAL NAME {',' NAME} ['=' explist1]
    int nvars = 0;
    int nexps;
    ExpDesc e;
    do {
        newLocalVar(ls, strCheckName(ls), nvars++);
    } while (testNext(ls, ','));
    if (testNext(ls, '=')) {
        nexps = expList1(ls, &e);
    } else {
        e.k = VVOID;
        nexps = 0;
    }
    adjustAssign(ls, nvars, nexps, &e);
    adjustLocalVars(ls, nvars);  // active only after the whole statement
}

bool funcName(LexState* ls, ExpDesc* v) {
    // funcname -> NAME {field} [':' NAME]
    bool needself = false;
    singleVar(ls, v);
    while (ls->t.token == '.') field(ls, v);
    if (ls->t.token == ':') {
        needself = true;
        field(ls, v);
    }
    return needself;
}

void funcStat(LexState* ls, int line) {
    // funcstat -> FUNCTION funcname body
    ExpDesc v, b;
    nextToken(ls);
    bool needself = funcName(ls, &v);
    body(ls, &b, needself, line);
    storeVar(ls->fs, &v, &b);
    fixLine(ls->fs, line);  // the store takes the line of 'function'
}

void exprStat(LexState* ls) {
    // stat -> func | assignment
    FuncState* fs = ls->fs;
    LHSAssign v;
    primaryExp(ls, &v.v);
    if (v.v.k == VCALL) {
        SETARG_C(getCode(fs, &v.v), 1);  // a call statement keeps no results
    } else {
        v.prev = nullptr;
        assignment(ls, &v, 1);
    }
}

void retStat(LexState* ls) {
    // stat -> RETURN explist
    FuncState* fs = ls->fs;
    ExpDesc e;
    int first, nret;
    nextToken(ls);
    if (blockFollow(ls->t.token) || ls->t.token == ';') {
        first = nret = 0;  // no values
    } else {
        nret = expList1(ls, &e);
        if (hasMultRet(e.k)) {
            setMultRet(fs, &e);
            if (e.k == VCALL && nret == 1)  // a lone call in return position is a tail call
                SET_OPCODE(getCode(fs, &e), OP_TAILCALL);
            first = fs->nactvar;
            nret = LUA_MULTRET;  // up to the top
        } else if (nret == 1) {
            first = exp2AnyReg(fs, &e);
        } else {
            exp2NextReg(fs, &e);  // values go to consecutive registers
            first = fs->nactvar;
        }
    }
    codeReturn(fs, first, nret);
}

// Returns true for statements that must end a block (return, break).
bool statement(LexState* ls) {
    int line = ls->linenumber;
    switch (ls->t.token) {
        case TK_IF:
            ifStat(ls, line);
            return false;
        case TK_WHILE:
            whileStat(ls, line);
            return false;
        case TK_DO:
            nextToken(ls);
            block(ls);
            checkMatch(ls, TK_END, TK_DO, line);
            return false;
        case TK_FOR:
            forStat(ls, line);
            return false;
        case TK_REPEAT:
            repeatStat(ls, line);
            return false;
        case TK_FUNCTION:
            funcStat(ls, line);
            return false;
        case TK_LOCAL:
            nextToken(ls);
            if (ls->t.token == TK_FUNCTION) {
                int fline = ls->linenumber;
                nextToken(ls);
                localFunc(ls, fline);
            } else {
                localStat(ls);
            }
            return false;
        case TK_RETURN:
            retStat(ls);
            return true;
        case TK_BREAK:
            nextToken(ls);
            breakStat(ls);
            return true;
        default:
            exprStat(ls);
            return false;
    }
}

void chunk(LexState* ls) {
    // chunk -> { stat [';'] }
    bool islast = false;
    enterLevel(ls);
    while (!islast && !blockFollow(ls->t.token)) {
        islast = statement(ls);
        testNext(ls, ';');
        ls->fs->freereg = ls->fs->nactvar;  // free the statement's temporaries
    }
    leaveLevel(ls);
}

}  // namespace

Proto* compileChunk(lua_State* L, Zio* z, Mbuffer* buff, const char* chunkname) {
    LexState lexstate;
    FuncState funcstate;
    lexstate.buff = buff;
    setInput(L, &lexstate, z, newString(L, chunkname));
    openFunc(&lexstate, &funcstate);
    funcstate.f->is_vararg = VARARG_ISVARARG;  // main chunks are always vararg
    nextToken(&lexstate);
    chunk(&lexstate);
    check(&lexstate, TK_EOS);
    closeFunc(&lexstate);
    return funcstate.f;
}

}  // namespace script
