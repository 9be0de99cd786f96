/* The grammar of the Sprig language. Bison turns it into the table-driven LALR(1) parser `yyparse`,
 * which pulls its tokens from the scanner through `yylex` and builds the syntax tree through the
 * node factories as it reduces each rule. One call parses one text of the running compile. */

%code top {
// Generated from SprigGrammar.y by bison: edit the grammar, not this file.
}

%code requires {
#include <cstdint>

class PuxString;
template <class T>
class PuxArray;

namespace Sprig {
class DefFunctionExpression;
class DefFunctionStatement;
class Expression;
class ExpressionList;
class MatchCase;
class MatchExpression;
class ParamList;
class Statement;
class StatementList;
class SwitchCase;
class SwitchStatement;
class TableStatement;
class TableStatementList;
} // namespace Sprig
}

%code {
#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigOutOfMemory.h"
#include "sprig/compiler/SprigParser.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigSwitch.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxString.h"

#include <string>

int yylex();
static void yyerror(const char* message);

// The parse stack starts on the machine stack and moves to the heap when it grows; the heap
// blocks are owned by the running parse, so that a compile error, which leaves yyparse as an
// exception, frees them too.
#define YYMALLOC Sprig::allocateParseStack
#define YYFREE Sprig::freeParseStack

namespace {

Sprig::Function* function() {
    return Sprig::currentFunction();
}

// Closes the scope that a loop's head opened for its own locals or body.
void closeLoopScope() {
    function()->popScope();
}

// The case lists of switch and match: a new array holding the first case, then each further one
// appended; a null case is left out.
template <class Case>
PuxArray<Case*>* newCaseArray(Case* first) {
    PuxArray<Case*>* cases = Sprig::required(PuxNew<PuxArray<Case*>>());
    if (first != nullptr) cases->addObject(first);
    return cases;
}

template <class Case>
PuxArray<Case*>* appendCase(PuxArray<Case*>* cases, Case* next) {
    if (cases == nullptr) return newCaseArray(next);
    if (next != nullptr) cases->addObject(next);
    return cases;
}

} // namespace
}

%define parse.error custom

%union {
    PuxString* string;
    int32_t integer;
    float real;
    Sprig::Expression* expression;
    Sprig::Statement* statement;
    Sprig::StatementList* statements;
    Sprig::ExpressionList* expressions;
    Sprig::ParamList* parameters;
    Sprig::TableStatement* tableEntry;
    Sprig::TableStatementList* tableEntries;
    Sprig::SwitchCase* switchCase;
    PuxArray<Sprig::SwitchCase*>* switchCases;
    Sprig::SwitchStatement* switchStatement;
    Sprig::MatchCase* matchCase;
    PuxArray<Sprig::MatchCase*>* matchCases;
    Sprig::MatchExpression* matchExpression;
    Sprig::DefFunctionStatement* functionStatement;
    Sprig::DefFunctionExpression* functionExpression;
}

/* The terminals, numbered as the scanner numbers them; their order here is the order in which a
 * syntax error lists the tokens it expected. */
%token TK_EOL 10
%token <string> TK_IDENTIFIER 258
%token <integer> TK_INTEGER 259
%token <real> TK_FLOAT 260
%token <string> TK_STRING_LITERAL 261
%token TK_DIVEQ 262 TK_EQEQ 263 TK_3WAYSCMP 264 TK_LEQ 265 TK_NEWSLOT 266 TK_SHIFTL 267
%token TK_USHIFTL 268 TK_GEQ 269 TK_USHIFTR 270 TK_SHIFTR 271 TK_NEQ 272 TK_VARPARAMS 273
%token TK_LAND 274 TK_LOR 275 TK_DOUBLE_COLON 276 TK_ANDEQ 277 TK_OREQ 278 TK_MULEQ 279
%token TK_MODEQ 280 TK_MINUSEQ 281 TK_MINUSMINUS 282 TK_PLUSEQ 283 TK_PLUSPLUS 284 TK_CASE 285
%token TK_DEFAULT 286 TK_TRUE 287 TK_FALSE 288 TK_NULL 289 TK_IF 290 TK_ELSE 291 TK_FUNCTION 292
%token TK_LOCAL 293 TK_RETURN 294 TK_IN 295 TK_FOREACH 296 TK_FOR 297 TK_INDEX 298 TK_DO 299
%token TK_WHILE 300 TK_UNTIL 301 TK_CONST 302 TK_DOTDOTDOT 303 TK_DELETE 304 TK_BREAK 305
%token TK_CONTINUE 306 TK_INCLUDE 307 TK_IMPORT 308 TK_ADDFOLDER 309 TK_PRAGMA 310 TK_SAFEDOT 311
%token TK_SAFEINDEX 312 TK_GLOBAL 313 TK_RETURN_FUNCTION 314 TK_QUICK_FUNCTION 315
%token TK_BREAKPOINT 316 TK_SWITCH 317 TK_MATCH 318
%token TK_UNARY 319
%token '?' '|' '^' '&' '=' '<' '>' '-' '+' '*' '/' '%' '~'
%token TK_NOT 320 TK_BNOT 321 TK_UMINUS 322
%token '(' ')' '{' '}' ';' ',' ':' '.' '[' ']' '!'

/* Operator precedence, lowest first. */
%left '?'
%left TK_LOR TK_LAND
%left '|'
%left '^'
%left '&'
%left TK_EQEQ TK_NEQ '<' '>' TK_LEQ TK_GEQ TK_IN
%left TK_SHIFTL TK_SHIFTR
%left '+' '-'
%left '*' '/' '%'
%right '~' TK_NOT TK_BNOT TK_UMINUS

/* The precedence leaves 645 shift/reduce and 34 reduce/reduce conflicts open, and they are part
 * of the language: a shift wins over a reduction (so an `else` goes to the nearest `if`, and a
 * rule without precedence, such as an assignment or a `? :`, takes everything that follows), and
 * of two reductions the rule written first wins (a call statement over a call expression). */

%type <statements> statements block local local_assign_list
%type <statement> simple_statement statement compiler_statements return break breakpoint
%type <statement> local_assign global const while do_forever do_until do_while
%type <statement> for_statement foreach_statement function_def function_call if_statement
%type <statement> switch_statement op_else assign
%type <string> symbol foreach_local_symbol param
%type <parameters> op_param_list param_list
%type <expression> function_def_expr function_call_expr match_expression table_def array_def
%type <expression> op_expr ternary_expr expr symbol_expr math_operation
%type <expressions> array_list op_expr_list expr_list
%type <switchCase> switch_case
%type <switchCases> switch_case_list
%type <matchCase> match_case
%type <matchCases> match_case_list
%type <tableEntry> table_statement
%type <tableEntries> table_statements

%start start

%%

/* Program, statements and blocks */

start
    : {} statements {
          Sprig::CompileFunctions* functions = Sprig::CompileFunctions::current();
          if (functions != nullptr && functions->rootFunction() != nullptr) functions->rootFunction()->setBody($2);
      }
    ;

statements
    : %empty { $$ = Sprig::newStatementList(nullptr); }
    | statement { $$ = Sprig::newStatementList($1); }
    | statements statement { $1->add($2); $$ = $1; }
    ;

simple_statement
    : return { $$ = $1; }
    | const { $$ = $1; }
    | function_def { $$ = $1; }
    | assign { $$ = $1; }
    | for_statement { $$ = $1; }
    | foreach_statement { $$ = $1; }
    | TK_PLUSPLUS symbol_expr {
          $$ = Sprig::newExpressionStatement(Sprig::newUnaryExpression(TK_PLUSPLUS, $2));
      }
    | symbol_expr TK_PLUSPLUS {
          $$ = Sprig::newExpressionStatement(Sprig::newUnaryExpression(TK_PLUSPLUS, $1));
      }
    | TK_MINUSMINUS symbol_expr {
          $$ = Sprig::newExpressionStatement(Sprig::newUnaryExpression(TK_MINUSMINUS, $2));
      }
    | symbol_expr TK_MINUSMINUS {
          $$ = Sprig::newExpressionStatement(Sprig::newUnaryExpression(TK_MINUSMINUS, $1));
      }
    | symbol_expr TK_PLUSEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_PLUSEQ, $3));
      }
    | symbol_expr TK_MINUSEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_MINUSEQ, $3));
      }
    | symbol_expr TK_MULEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_MULEQ, $3));
      }
    | symbol_expr TK_MODEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_MODEQ, $3));
      }
    | symbol_expr TK_DIVEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_DIVEQ, $3));
      }
    | symbol_expr TK_OREQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_OREQ, $3));
      }
    | symbol_expr TK_ANDEQ expr {
          $$ = Sprig::newExpressionStatement(Sprig::newBinaryExpression($1, TK_ANDEQ, $3));
      }
    | function_call { $$ = $1; }
    | if_statement { $$ = $1; }
    | do_until { $$ = $1; }
    | do_while { $$ = $1; }
    | do_forever { $$ = $1; }
    | while { $$ = $1; }
    | break { $$ = $1; }
    | breakpoint { $$ = $1; }
    | compiler_statements { $$ = $1; }
    | switch_statement { $$ = $1; }
    ;

statement
    : eol { $$ = nullptr; }
    | simple_statement { $$ = $1; }
    | block { $$ = $1; }
    | global { $$ = $1; }
    | local { $$ = $1; }
    ;

compiler_statements
    : TK_IMPORT '(' TK_STRING_LITERAL ')' TK_EOL {
          Sprig::Compiler::current()->queueImport($3);
          $$ = nullptr;
      }
    | TK_ADDFOLDER '(' TK_STRING_LITERAL ')' TK_EOL {
          Sprig::Compiler::current()->addFolder($3);
          $$ = nullptr;
      }
    | TK_PRAGMA '(' TK_STRING_LITERAL ')' TK_EOL {
          Sprig::Compiler::current()->pragma($3);
          $$ = nullptr;
      }
    ;

block
    : '{' { function()->pushScope(); } statements { function()->popScope(); } '}' { $$ = $3; }
    ;

eol
    : TK_EOL
    | ';'
    ;

eols
    : eol
    | eols eol
    ;

op_eol
    : %empty
    | eols
    ;

op_comma
    : %empty
    | ','
    ;

symbol
    : TK_IDENTIFIER { $$ = $1; }
    ;

return
    : TK_RETURN op_expr { $$ = Sprig::newReturnStatement($2); }
    ;

break
    : TK_BREAK { $$ = Sprig::newBreakStatement(); }
    | TK_CONTINUE { $$ = Sprig::newContinueStatement(); }
    ;

breakpoint
    : TK_BREAKPOINT { $$ = Sprig::newBreakpointStatement(); }
    ;

/* Declarations */

local
    : TK_LOCAL local_assign_list { $$ = $2; }
    ;

local_assign
    : symbol { $$ = Sprig::newLocalStatement($1, nullptr); }
    | symbol '=' op_eol expr { $$ = Sprig::newLocalStatement($1, $4); }
    ;

local_assign_list
    : local_assign { $$ = Sprig::newStatementList($1); }
    | local_assign_list ',' local_assign { $1->add($3); $$ = $1; }
    ;

global
    : TK_GLOBAL symbol { $$ = Sprig::newGlobalStatement($2, Sprig::newNullConst()); }
    | TK_GLOBAL symbol '=' op_eol expr { $$ = Sprig::newGlobalStatement($2, $5); }
    ;

const
    : TK_CONST symbol '=' expr { $$ = Sprig::newConstStatement($2, $4); }
    ;

op_param_list
    : %empty { $$ = Sprig::newParamList(); }
    | param_list { $$ = $1; }
    ;

param
    : symbol { $$ = $1; }
    ;

param_list
    : param { $$ = Sprig::newParamList($1, nullptr); }
    | param '=' expr { $$ = Sprig::newParamList($1, $3); }
    | param_list ',' param { $1->add($3, nullptr); $$ = $1; }
    | param_list ',' param '=' expr { $1->add($3, $5); $$ = $1; }
    ;

/* Loops */

while
    : TK_WHILE '(' expr ')' op_eol block { $$ = Sprig::newWhileStatement($3, $6); }
    ;

do_forever
    : TK_DO op_eol block eol { $$ = Sprig::newDoWhileStatement($3, nullptr); }
    ;

do_until
    : TK_DO op_eol block TK_UNTIL '(' expr ')' {
          $$ = Sprig::newDoWhileStatement($3, Sprig::newUnaryExpression('!', $6));
      }
    ;

do_while
    : TK_DO op_eol block TK_WHILE '(' expr ')' { $$ = Sprig::newDoWhileStatement($3, $6); }
    ;

foreach_local_symbol
    : TK_LOCAL symbol {
          function()->pushScope();
          function()->addLocal($2);
          $$ = $2;
      }
    ;

for_statement
    : TK_FOR '(' symbol_expr '=' expr TK_DOTDOTDOT expr ')' '{' { function()->pushScope(); }
      statements '}' {
          $$ = Sprig::newSimpleForStatement($3, $5, $7, nullptr, $11);
          closeLoopScope();
      }
    | TK_FOR '(' foreach_local_symbol '=' expr TK_DOTDOTDOT expr ')' '{' statements '}' {
          $$ = Sprig::newSimpleForStatement($3, $5, $7, nullptr, $10);
          closeLoopScope();
      }
    | TK_FOR '(' symbol_expr '=' expr ';' expr ';' expr ')' '{' { function()->pushScope(); }
      statements '}' {
          $$ = Sprig::newForStatement($3, $5, $7, $9, $13);
          closeLoopScope();
      }
    | TK_FOR '(' foreach_local_symbol '=' expr ';' expr ';' expr ')' '{' statements '}' {
          $$ = Sprig::newForStatement($3, $5, $7, $9, $12);
          closeLoopScope();
      }
    ;

foreach_statement
    : TK_FOREACH '(' symbol_expr TK_IN expr ')' block {
          $$ = Sprig::newForeachStatement(nullptr, $3, $5, $7);
      }
    | TK_FOREACH '(' symbol_expr ',' symbol_expr TK_IN expr ')' block {
          $$ = Sprig::newForeachStatement($3, $5, $7, $9);
      }
    | TK_FOREACH '(' foreach_local_symbol TK_IN expr ')' block {
          $$ = Sprig::newForeachStatement(nullptr, Sprig::newSymbol($3), $5, $7);
          closeLoopScope();
      }
    | TK_FOREACH '(' foreach_local_symbol ',' symbol TK_IN { function()->addLocal($5); } expr ')' block {
          Sprig::Expression* key = Sprig::newSymbol($3);
          Sprig::Expression* value = Sprig::newSymbol($5);
          $$ = Sprig::newForeachStatement(key, value, $8, $10);
          closeLoopScope();
      }
    | TK_FOREACH '(' symbol_expr TK_IN expr TK_DOTDOTDOT expr ')' '{' { function()->pushScope(); }
      statements '}' {
          $$ = Sprig::newSimpleForStatement($3, $5, $7, nullptr, $11);
          closeLoopScope();
      }
    | TK_FOREACH '(' foreach_local_symbol TK_IN expr TK_DOTDOTDOT expr ')' '{' statements '}' {
          $$ = Sprig::newSimpleForStatement($3, $5, $7, nullptr, $10);
          closeLoopScope();
      }
    ;

/* Functions and calls */

function_def
    : TK_FUNCTION symbol '(' op_param_list ')' op_eol
      <functionStatement>{ $$ = Sprig::newDefFunctionStatement($2, $4, false); }
      '{' statements '}' {
          $7->setBody($9);
          $$ = $7;
      }
    | TK_LOCAL TK_FUNCTION symbol '(' op_param_list ')' op_eol
      <functionStatement>{ $$ = Sprig::newDefFunctionStatement($3, $5, true); }
      '{' statements '}' {
          $8->setBody($10);
          $$ = $8;
      }
    ;

function_def_expr
    : TK_FUNCTION '(' op_param_list ')' op_eol
      <functionExpression>{ $$ = Sprig::newDefFunctionExpression($3); } block {
          $6->setBody($7);
          $$ = $6;
      }
    | TK_QUICK_FUNCTION <functionExpression>{ $$ = Sprig::newDefFunctionExpression(Sprig::newParamList()); }
      statements '}' {
          $2->setBody($3);
          $$ = $2;
      }
    | TK_RETURN_FUNCTION
      <functionExpression>{ $$ = Sprig::newDefFunctionExpression(Sprig::newParamList()); } expr {
          $2->setReturnBody($3);
          $$ = $2;
      }
    ;

function_call
    : symbol_expr '(' op_expr_list ')' { $$ = Sprig::newFunctionCallStatement($1, $3); }
    ;

function_call_expr
    : symbol_expr '(' op_expr_list ')' { $$ = Sprig::newFunctionCallExpression($1, $3); }
    ;

/* Conditionals, switch and match */

if_statement
    : TK_IF '(' expr ')' op_eol statement op_else { $$ = Sprig::newIfStatement($3, $6, $7); }
    ;

switch_case
    : expr_list ':' simple_statement { $$ = Sprig::newSwitchCase($1, $3); }
    | expr_list ':' block { $$ = Sprig::newSwitchCase($1, $3); }
    | TK_DEFAULT ':' simple_statement { $$ = Sprig::newSwitchCase(nullptr, $3); }
    | TK_DEFAULT ':' block { $$ = Sprig::newSwitchCase(nullptr, $3); }
    ;

switch_case_list
    : %empty { $$ = nullptr; }
    | switch_case eol { $$ = newCaseArray($1); }
    | switch_case_list switch_case eol { $$ = appendCase($1, $2); }
    ;

switch_statement
    : TK_SWITCH '(' expr ')' <switchStatement>{ $$ = Sprig::newSwitchStatement($3); }
      op_eol '{' eol switch_case_list { $5->setCases($9); } op_eol '}' op_eol { $$ = $5; }
    ;

match_case
    : expr_list ':' expr { $$ = Sprig::newMatchCase($1, $3); }
    | TK_DEFAULT ':' expr { $$ = Sprig::newMatchCase(nullptr, $3); }
    ;

match_case_list
    : op_eol { $$ = nullptr; }
    | match_case op_eol { $$ = newCaseArray($1); }
    | match_case_list op_eol match_case op_eol { $$ = appendCase($1, $3); }
    ;

match_expression
    : TK_MATCH '(' expr ')' <matchExpression>{ $$ = Sprig::newMatchExpression($3); }
      op_eol '{' op_eol match_case_list { $5->setCases($9); } op_eol '}' op_eol { $$ = $5; }
    ;

op_else
    : op_eol { $$ = nullptr; }
    | TK_ELSE op_eol statement { $$ = $3; }
    ;

/* Assignment, tables and arrays */

assign
    : symbol_expr '=' op_eol expr { $$ = Sprig::newAssignStatement($1, $4); }
    | symbol_expr TK_NEWSLOT op_eol expr { $$ = Sprig::newNewSlotStatement($1, $4); }
    | symbol_expr TK_NEWSLOT TK_DELETE { $$ = Sprig::newNewSlotStatement($1, nullptr); }
    ;

table_def
    : table_statements { $$ = Sprig::newTableCreateExpression($1); }
    ;

table_statement
    : %empty { $$ = nullptr; }
    | symbol '=' op_eol expr op_comma { $$ = Sprig::newTableStatement($1, $4); }
    | symbol TK_NEWSLOT op_eol expr op_comma { $$ = Sprig::newTableStatement($1, $4); }
    | TK_STRING_LITERAL ':' op_eol expr op_comma { $$ = Sprig::newTableStatement($1, $4); }
    | TK_FUNCTION symbol '(' op_param_list ')' op_eol
      <functionExpression>{ $$ = Sprig::newDefFunctionExpression($4); } block {
          $7->setBody($8);
          $$ = Sprig::newTableStatement($2, $7);
      }
    | eol { $$ = nullptr; }
    ;

table_statements
    : table_statement { $$ = Sprig::newTableStatementList($1); }
    | table_statements table_statement { $1->add($2); $$ = $1; }
    ;

array_def
    : %empty { $$ = Sprig::newArrayCreateExpression(nullptr); }
    | array_list { $$ = Sprig::newArrayCreateExpression($1); }
    ;

array_list
    : op_eol expr op_eol { $$ = Sprig::newExpressionList($2); }
    | array_list op_comma op_eol expr op_eol { $1->add($4); $$ = $1; }
    ;

op_expr
    : %empty { $$ = nullptr; }
    | expr { $$ = $1; }
    ;

op_expr_list
    : %empty { $$ = Sprig::newExpressionList(); }
    | expr_list { $$ = $1; }
    ;

expr_list
    : op_eol expr op_eol { $$ = Sprig::newExpressionList($2); }
    | expr_list ',' op_eol expr op_eol { $1->add($4); $$ = $1; }
    ;

/* Expressions */

ternary_expr
    : expr '?' op_eol expr ':' op_eol expr { $$ = Sprig::newTernaryExpression($1, $4, $7); }
    | expr '?' '?' expr { $$ = Sprig::newTernaryExpression($1, nullptr, $4); }
    ;

expr
    : math_operation { $$ = $1; }
    | symbol { $$ = Sprig::newSymbol($1); }
    | TK_DOUBLE_COLON symbol { $$ = Sprig::newGlobalSymbol($2); }
    | expr '.' symbol { $$ = Sprig::newBinaryExpression($1, '.', Sprig::newStringConst($3)); }
    | expr TK_SAFEDOT symbol { $$ = Sprig::newBinaryExpression($1, TK_SAFEDOT, Sprig::newStringConst($3)); }
    | expr '[' expr ']' { $$ = Sprig::newBinaryExpression($1, TK_INDEX, $3); }
    | expr TK_SAFEINDEX expr ']' { $$ = Sprig::newBinaryExpression($1, TK_SAFEINDEX, $3); }
    | expr '(' op_expr_list ')' { $$ = Sprig::newFunctionCallExpression($1, $3); }
    | TK_INTEGER { $$ = Sprig::newIntConst($1); }
    | TK_NULL { $$ = Sprig::newNullConst(); }
    | TK_TRUE { $$ = Sprig::newBoolConst(1); }
    | TK_FALSE { $$ = Sprig::newBoolConst(0); }
    | TK_FLOAT { $$ = Sprig::newFloatConst($1); }
    | TK_STRING_LITERAL { $$ = Sprig::newStringConst($1); }
    | ternary_expr { $$ = $1; }
    | '-' expr %prec TK_UMINUS { $$ = Sprig::newUnaryExpression('-', $2); }
    | '!' expr %prec TK_NOT { $$ = Sprig::newUnaryExpression('!', $2); }
    | '~' expr { $$ = Sprig::newUnaryExpression('~', $2); }
    | '(' expr ')' { $$ = $2; }
    | '{' table_def '}' { $$ = $2; }
    | '[' array_def ']' { $$ = $2; }
    | TK_PLUSPLUS symbol_expr { $$ = Sprig::newUnaryExpression(TK_PLUSPLUS, $2); }
    | symbol TK_PLUSPLUS { $$ = Sprig::newPostfixExpression(Sprig::newSymbol($1), TK_PLUSPLUS); }
    | TK_MINUSMINUS symbol_expr { $$ = Sprig::newUnaryExpression(TK_MINUSMINUS, $2); }
    | symbol TK_MINUSMINUS { $$ = Sprig::newPostfixExpression(Sprig::newSymbol($1), TK_MINUSMINUS); }
    | symbol_expr TK_PLUSEQ expr { $$ = Sprig::newBinaryExpression($1, TK_PLUSEQ, $3); }
    | symbol_expr TK_MINUSEQ expr { $$ = Sprig::newBinaryExpression($1, TK_MINUSEQ, $3); }
    | symbol_expr TK_MULEQ expr { $$ = Sprig::newBinaryExpression($1, TK_MULEQ, $3); }
    | symbol_expr TK_DIVEQ expr { $$ = Sprig::newBinaryExpression($1, TK_DIVEQ, $3); }
    | function_def_expr { $$ = $1; }
    | function_call_expr { $$ = $1; }
    | match_expression { $$ = $1; }
    ;

symbol_expr
    : symbol { $$ = Sprig::newSymbol($1); }
    | TK_DOUBLE_COLON symbol { $$ = Sprig::newGlobalSymbol($2); }
    | symbol_expr '.' symbol { $$ = Sprig::newBinaryExpression($1, '.', Sprig::newStringConst($3)); }
    | symbol_expr '[' expr ']' { $$ = Sprig::newBinaryExpression($1, TK_INDEX, $3); }
    | function_call_expr { $$ = $1; }
    ;

math_operation
    : expr '+' op_eol expr { $$ = Sprig::newBinaryExpression($1, '+', $4); }
    | expr '-' op_eol expr { $$ = Sprig::newBinaryExpression($1, '-', $4); }
    | expr '*' op_eol expr { $$ = Sprig::newBinaryExpression($1, '*', $4); }
    | expr '/' op_eol expr { $$ = Sprig::newBinaryExpression($1, '/', $4); }
    | expr '%' op_eol expr { $$ = Sprig::newBinaryExpression($1, '%', $4); }
    | expr '&' op_eol expr { $$ = Sprig::newBinaryExpression($1, '&', $4); }
    | expr '|' op_eol expr { $$ = Sprig::newBinaryExpression($1, '|', $4); }
    | expr TK_LAND op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_LAND, $4); }
    | expr TK_LOR op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_LOR, $4); }
    | expr TK_IN op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_IN, $4); }
    | expr '!' TK_IN op_eol expr {
          $$ = Sprig::newUnaryExpression('!', Sprig::newBinaryExpression($1, TK_IN, $5));
      }
    | expr TK_EQEQ op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_EQEQ, $4); }
    | expr TK_NEQ op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_NEQ, $4); }
    | expr '>' op_eol expr { $$ = Sprig::newBinaryExpression($1, '>', $4); }
    | expr '<' op_eol expr { $$ = Sprig::newBinaryExpression($1, '<', $4); }
    | expr TK_GEQ op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_GEQ, $4); }
    | expr TK_LEQ op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_LEQ, $4); }
    | expr TK_SHIFTR op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_SHIFTR, $4); }
    | expr TK_SHIFTL op_eol expr { $$ = Sprig::newBinaryExpression($1, TK_SHIFTL, $4); }
    ;

%%

// The grammar's terminals carry the scanner's token codes.
#define SPRIG_SAME_TOKEN(name) static_assert(name == Sprig::name, #name " differs from the scanner's code")
SPRIG_SAME_TOKEN(TK_EOL);
SPRIG_SAME_TOKEN(TK_IDENTIFIER);
SPRIG_SAME_TOKEN(TK_INTEGER);
SPRIG_SAME_TOKEN(TK_FLOAT);
SPRIG_SAME_TOKEN(TK_STRING_LITERAL);
SPRIG_SAME_TOKEN(TK_DIVEQ);
SPRIG_SAME_TOKEN(TK_EQEQ);
SPRIG_SAME_TOKEN(TK_3WAYSCMP);
SPRIG_SAME_TOKEN(TK_LEQ);
SPRIG_SAME_TOKEN(TK_NEWSLOT);
SPRIG_SAME_TOKEN(TK_SHIFTL);
SPRIG_SAME_TOKEN(TK_USHIFTL);
SPRIG_SAME_TOKEN(TK_GEQ);
SPRIG_SAME_TOKEN(TK_USHIFTR);
SPRIG_SAME_TOKEN(TK_SHIFTR);
SPRIG_SAME_TOKEN(TK_NEQ);
SPRIG_SAME_TOKEN(TK_VARPARAMS);
SPRIG_SAME_TOKEN(TK_LAND);
SPRIG_SAME_TOKEN(TK_LOR);
SPRIG_SAME_TOKEN(TK_DOUBLE_COLON);
SPRIG_SAME_TOKEN(TK_ANDEQ);
SPRIG_SAME_TOKEN(TK_OREQ);
SPRIG_SAME_TOKEN(TK_MULEQ);
SPRIG_SAME_TOKEN(TK_MODEQ);
SPRIG_SAME_TOKEN(TK_MINUSEQ);
SPRIG_SAME_TOKEN(TK_MINUSMINUS);
SPRIG_SAME_TOKEN(TK_PLUSEQ);
SPRIG_SAME_TOKEN(TK_PLUSPLUS);
SPRIG_SAME_TOKEN(TK_CASE);
SPRIG_SAME_TOKEN(TK_DEFAULT);
SPRIG_SAME_TOKEN(TK_TRUE);
SPRIG_SAME_TOKEN(TK_FALSE);
SPRIG_SAME_TOKEN(TK_NULL);
SPRIG_SAME_TOKEN(TK_IF);
SPRIG_SAME_TOKEN(TK_ELSE);
SPRIG_SAME_TOKEN(TK_FUNCTION);
SPRIG_SAME_TOKEN(TK_LOCAL);
SPRIG_SAME_TOKEN(TK_RETURN);
SPRIG_SAME_TOKEN(TK_IN);
SPRIG_SAME_TOKEN(TK_FOREACH);
SPRIG_SAME_TOKEN(TK_FOR);
SPRIG_SAME_TOKEN(TK_INDEX);
SPRIG_SAME_TOKEN(TK_DO);
SPRIG_SAME_TOKEN(TK_WHILE);
SPRIG_SAME_TOKEN(TK_UNTIL);
SPRIG_SAME_TOKEN(TK_CONST);
SPRIG_SAME_TOKEN(TK_DOTDOTDOT);
SPRIG_SAME_TOKEN(TK_DELETE);
SPRIG_SAME_TOKEN(TK_BREAK);
SPRIG_SAME_TOKEN(TK_CONTINUE);
SPRIG_SAME_TOKEN(TK_INCLUDE);
SPRIG_SAME_TOKEN(TK_IMPORT);
SPRIG_SAME_TOKEN(TK_ADDFOLDER);
SPRIG_SAME_TOKEN(TK_PRAGMA);
SPRIG_SAME_TOKEN(TK_SAFEDOT);
SPRIG_SAME_TOKEN(TK_SAFEINDEX);
SPRIG_SAME_TOKEN(TK_GLOBAL);
SPRIG_SAME_TOKEN(TK_RETURN_FUNCTION);
SPRIG_SAME_TOKEN(TK_QUICK_FUNCTION);
SPRIG_SAME_TOKEN(TK_BREAKPOINT);
SPRIG_SAME_TOKEN(TK_SWITCH);
SPRIG_SAME_TOKEN(TK_MATCH);
SPRIG_SAME_TOKEN(TK_UNARY);
SPRIG_SAME_TOKEN(TK_NOT);
SPRIG_SAME_TOKEN(TK_BNOT);
SPRIG_SAME_TOKEN(TK_UMINUS);
#undef SPRIG_SAME_TOKEN

// Reads the next token of the running compile into the parser's lookahead and its value.
int yylex() {
    Sprig::Compiler* compiler = Sprig::Compiler::current();
    if (compiler == nullptr) return 0;
    Sprig::TokenValue value{};
    const int32_t code = compiler->nextToken(&value);
    switch (code) {
    case TK_IDENTIFIER:
    case TK_STRING_LITERAL:
        yylval.string = value.string;
        break;
    case TK_INTEGER:
        yylval.integer = value.integer;
        break;
    case TK_FLOAT:
        yylval.real = value.real;
        break;
    default:
        break;
    }
    return code;
}

// The name of a terminal in a syntax error.
static const char* terminalName(yysymbol_kind_t symbol) {
    if (symbol == YYSYMBOL_YYEOF) return "$end";
    if (symbol == YYSYMBOL_YYUNDEF) return "$undefined";
    return yysymbol_name(symbol);
}

// "syntax error, unexpected X", with ", expecting A or B ..." when at most four tokens are
// expected: those the state in which the error was found acts on itself.
static int yyreport_syntax_error(const yypcontext_t* context) {
    constexpr int expectedLimit = 4;
    std::string message = "syntax error";
    const yysymbol_kind_t unexpected = yypcontext_token(context);
    if (unexpected != YYSYMBOL_YYEMPTY) {
        message += ", unexpected ";
        message += terminalName(unexpected);
        yysymbol_kind_t expected[expectedLimit];
        const int count = yypcontext_expected_tokens(context, expected, expectedLimit);
        for (int index = 0; index < count; index++) {
            message += index == 0 ? ", expecting " : " or ";
            message += terminalName(expected[index]);
        }
    }
    yyerror(message.c_str());
    return 0;
}

// Every parser error ends the compile: there is no recovery. "memory exhausted" means a parse
// stack of YYMAXDEPTH entries is full; a stack that cannot get memory to grow never gets here,
// since its allocator ends the compile as out of memory.
static void yyerror(const char* message) {
    Sprig::compileError(message);
}
