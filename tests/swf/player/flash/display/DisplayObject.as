package flash.display {
import flash.events.EventDispatcher;
public class DisplayObject extends EventDispatcher {
}
}
