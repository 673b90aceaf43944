function out = recording_marks(what, varargin)
% RECORDING_MARKS  The texts of the marks for positions without samples, and what a text marks.
%   Every mark starts with "BAD", so MNE-Python's reject_by_annotation skips
%   its span, and every reader shows it as an annotation text:
%     TEXT = RECORDING_MARKS('lost', K, RATE)   "BAD lost samples: K (T ms)"
%                                         over K positions the stream lost
%     TEXT = RECORDING_MARKS('gap', TEXT)       a gap of positions without samples
%                                         (e.g. "BAD reconnect gap: 2.35 s");
%                                         a TEXT not starting "BAD gap" or
%                                         "BAD reconnect gap" gets the prefix
%                                         "BAD gap: "
%     TEXT = RECORDING_MARKS('padding')         "BAD end padding" over the filling
%                                         of the last data record
%     TEXT = RECORDING_MARKS('clipped', LABELS) "BAD clipped: Fp1 O2" over samples
%                                         beyond the file's range
%     TEXT = RECORDING_MARKS('nan', LABELS)     "BAD NaN stored as 0: Fp1"
%     TEXT = RECORDING_MARKS('elsewhere', N)    "Events elsewhere: N in this
%                                         file's .events.tsv sidecar": N
%                                         annotations the file could not
%                                         hold are in FILE.events.tsv
%                                         beside it (EDF_SIDECAR)
%     N = RECORDING_MARKS('elsewhere_of', TEXT) N back
%   Beside the marks, one text describes how the events were placed:
%     TEXT = RECORDING_MARKS('clock', FIT)      "EDGE clock fit: drift +31.90
%                                         ppm, residual 0.041 ms, 1200
%                                         packets over 59.9 s, link latency
%                                         6.0 ms (model)" from VX_CLOCK_FIT's
%                                         FIT, at the start of the stream it
%                                         fits. "EDGE" (the start of a
%                                         stream's segment) is what
%                                         MNE-Python's events_from_annotations
%                                         leaves out by default, and what its
%                                         filters do not filter across.
%     FIT = RECORDING_MARKS('clock_fit', TEXT)  its numbers back: drift_ppm,
%                                         residual_s, packets_used, span_s,
%                                         latency_s, latency_source
%     OK = RECORDING_MARKS('clock_complete', FITS)  whether FITS (a struct
%                                         array) have every field the text
%                                         and its onset need
%   KIND = RECORDING_MARKS('kind', TEXT) names what TEXT marks: 'lost', 'gap',
%   'padding' (positions that hold no sample, which vx_load drops),
%   'clipped', 'nan' (samples kept, values changed), 'clock' (the clock
%   fit's text), 'elsewhere', or '' for an ordinary annotation; for a cell
%   of texts, a cell of kinds (one pattern match a kind over them all).
%   Files of earlier versions ("Samples lost: K (T ms)", "End of
%   recording", the clock fit's text without "EDGE ": "Clock fit: drift
%   ...") are recognised too. COUNT = RECORDING_MARKS('lost_count', TEXT)
%   is K of a lost-samples mark.
  switch what
    case 'lost'
      out = sprintf('BAD lost samples: %d (%s ms)', varargin{1}, num2str(1000 * varargin{1} / varargin{2}));
    case 'gap'
      out = varargin{1};
      if isempty(regexp(out, '^BAD (reconnect )?gap', 'once'))
        out = ['BAD gap: ' out];
      end
    case 'padding'
      out = 'BAD end padding';
    case 'clipped'
      out = listed('BAD clipped: ', varargin{1});
    case 'nan'
      out = listed('BAD NaN stored as 0: ', varargin{1});
    case 'clock'
      fit = varargin{1};
      out = sprintf('EDGE clock fit: drift %+.2f ppm, residual %.3f ms, %d packets over %.1f s, link latency %.1f ms (%s)', ...
                    fit.drift_ppm, 1e3 * fit.residual_s, round(fit.packets_used), fit.span_s, 1e3 * fit.latency_s, ...
                    fit.latency_source);
    case 'clock_fit'
      token = regexp(varargin{1}, ['^(?:EDGE c|C)lock fit: drift ([-+0-9.]+) ppm, residual ([0-9.]+) ms, (\d+) packets ' ...
                     'over ([0-9.]+) s, link latency ([0-9.]+) ms \((\w+)\)'], 'tokens', 'once');
      out = struct('drift_ppm', str2double(token{1}), 'residual_s', str2double(token{2}) / 1e3, ...
                   'packets_used', str2double(token{3}), 'span_s', str2double(token{4}), ...
                   'latency_s', str2double(token{5}) / 1e3, 'latency_source', token{6});
    case 'clock_complete'
      out = isstruct(varargin{1}) && all(isfield(varargin{1}, {'onset', 'drift_ppm', 'residual_s', 'packets_used', ...
                                                                 'span_s', 'latency_s', 'latency_source'}));
    case 'elsewhere'
      out = sprintf('Events elsewhere: %d in this file''s .events.tsv sidecar', varargin{1});
    case 'elsewhere_of'
      token = regexp(varargin{1}, '^Events elsewhere: (\d+) in ', 'tokens', 'once');
      out = str2double(token{1});
    case 'kind'
      out = kind_of(varargin{1});
    case 'lost_count'
      token = regexp(varargin{1}, '^(BAD lost samples|Samples lost): (\d+) \(', 'tokens', 'once');
      out = str2double(token{2});
  end
end

function text = listed(prefix, labels)
  % The rows' labels, cut at about 100 characters so a mark fits its slot.
  text = [prefix, strjoin(labels, ' ')];
  if numel(text) > 100
    text = [text(1:96), ' ...'];
  end
end

function kind = kind_of(text)
  lone = ischar(text);
  if lone
    text = {text};
  end
  patterns = {'lost', '^(BAD lost samples|Samples lost): \d+ \('
              'gap', '^BAD (reconnect )?gap'
              'padding', '^(BAD end padding|End of recording)$'
              'clipped', '^BAD clipped: '
              'nan', '^BAD NaN stored as 0: '
              'clock', '^(EDGE c|C)lock fit: drift [-+0-9.]+ ppm, residual [0-9.]+ ms, \d+ packets over [0-9.]+ s, link latency [0-9.]+ ms \(\w+\)$'
              'elsewhere', '^Events elsewhere: \d+ in this file''s \.events\.tsv sidecar$'};
  kind = repmat({''}, size(text));
  % Only a text that starts as a mark can be one: one cheap test of them all
  % leaves few for the patterns.
  open = strncmp(text, 'BAD ', 4) | strncmp(text, 'Samples lost: ', 14) | strncmp(text, 'End of recording', 16) ...
         | strncmp(text, 'EDGE clock fit: ', 16) | strncmp(text, 'Clock fit: ', 11) | strncmp(text, 'Events elsewhere: ', 18);
  for k = 1:size(patterns, 1)
    hit = open;
    hit(open) = ~cellfun('isempty', regexp(text(open), patterns{k, 2}, 'once'));
    kind(hit) = patterns(k, 1);
    open = open & ~hit;
  end
  if lone
    kind = kind{1};
  end
end
