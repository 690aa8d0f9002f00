// Shapes of the analysis workspace that the replay views read.
export interface ReplayEvent {
  type?: string;
  tick?: number;
  actor?: string;
  target?: string;
  kind?: string;
  site?: string;
  weapon?: string;
  weapon_key?: string;
  time_text?: string;
  x?: number;
  y?: number;
  z?: number;
  actor_x?: number;
  actor_y?: number;
  actor_z?: number;
  target_x?: number;
  target_y?: number;
  target_z?: number;
  throw_tick?: number;
  trajectory?: unknown;
  is_headshot?: boolean;
  [key: string]: unknown;
}

export interface ReplayRound {
  round_number?: number;
  start_tick?: number;
  freeze_end_tick?: number;
  end_tick?: number;
  round_end_tick?: number;
  record_end_tick?: number;
  team_a_side?: string;
  team_b_side?: string;
  team_a_score_after?: number;
  team_b_score_after?: number;
  bomb_initial_carrier?: string;
  events?: ReplayEvent[];
  shots?: Record<string, unknown>[];
  [key: string]: unknown;
}
