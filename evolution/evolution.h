// The evolution: building the population, rebuilding the children by three-point swaps, and
// evaluating the new entities before sorting the population best first.
#pragma once

#include <array>
#include <vector>

struct entity;

// ---- init_pop.cpp ----

// Draws x.size()-1 numbers: for p = 1, 2, ... exchanges x[p] and x[rand() % (p+1)].
void shuffle(std::vector<int>& x);
void init_pop_1();  // s_pop shuffled copies of e, then s_pop * n_kids child slots equal to e
// Memory the population will take: its entities, their sequences and decoding records.
long long population_bytes();

// ---- muta_pop.cpp ----

// Rotates the values at three distinct positions drawn in the order a, b, c (repeated draws
// rejected): a -> b -> c -> a, and returns them. Draws nothing, does nothing and returns
// {-1, -1, -1} on fewer than three positions.
std::array<int, 3> three_point_swap(std::vector<int>& x);
// Every child slot := its parent + swaps, pending; parents untouched. A child's decoding record
// names its parent's and the indices and positions where its values differ from the parent's.
void muta_pop_1();

// ---- sel_pop.cpp ----

bool cmp_entity_fitness(const entity* a, const entity* b);  // a's fitness strictly below b's
void sel_pop_1();  // evaluates the trailing run of pending entities, then sorts pop
